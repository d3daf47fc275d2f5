#pragma once

#include <string>
#include <vector>

#include "engine/Component.h"
#include "ui/MainMenuDataElements.h"

namespace GW {

// The main menu: the language choice (one drop-down per layout, kept showing the same language),
// the story list, a random story and quitting. It keeps no state; the language lives in the
// content service.
class MainMenu : public Engine::Component {
public:
    static constexpr int TARGET_FPS = 30;

    // Set in the scene's setup: the elements of each layout.
    MainMenuDataElements m_portraitData;
    MainMenuDataElements m_landscapeData;

    void ExitApp();
    void OpenStoriesMenu();
    void OpenRandomStory();
    void OnLanguageChangePortrait(int index);
    void OnLanguageChangeLandscape(int index);
    void OnLanguageChange(const std::string& lang);

protected:
    void Start() override;

private:
    void UpdateLangDropDown();
    static int FindLangIndex(const std::vector<std::string>& options, const std::string& lang);
    static std::string OptionText(const Engine::Dropdown* dropdown, int index);
};

}  // namespace GW
