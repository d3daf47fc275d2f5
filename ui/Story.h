#pragma once

#include <map>
#include <memory>
#include <string>

#include "engine/Component.h"
#include "engine/ui/Sprite.h"
#include "ui/StoryDataElements.h"

namespace GW {
namespace Proto {
class Story;
}

// The story screen: one story's case card in both layouts, the in-story menu panel and the
// end-story popup. Which story to show and where to return come in through StoryHandOver.
class Story : public Engine::Component {
public:
    static constexpr int TARGET_FPS = 15;

    // Set in the scene's setup; every reference may be left empty.
    Engine::RectTransform* m_storyMenuPanel = nullptr;
    float m_storyMenuHiddenX = -475;
    float m_storyMenuShownX = -120;
    Engine::RectTransform* m_showHideMenuButtonIcon = nullptr;
    Engine::Sprite m_maleSprite;
    Engine::Sprite m_femaleSprite;
    StoryDataElements m_portraitData;
    StoryDataElements m_landscapeData;
    Engine::GameObject* m_endStoryPopup = nullptr;

    // Shows the end-story popup, or leaves without marking when there is none.
    void BackToStoriesMenu();
    void EndStory(bool markAsPlayed);
    void CancelEndStory();
    void ToggleInStoryMenu();

protected:
    void Start() override;
    void Update() override;

private:
    void InitializeData(const StoryDataElements& dataElements, const Proto::Story& story);
    // The text shown for a string id, cut to the build's limit; looked up (and cut, and logged)
    // once for both layouts.
    const std::string& ShownText(const std::string& id);

    std::map<std::string, std::string> m_shownTexts;
};

}  // namespace GW
