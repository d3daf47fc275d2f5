/*
 * Connects the main menu's controls to the scene manager and the content service. A choice in
 * either layout's language list is turned from an index into a code, handed to ContentManager, and
 * then written back to both lists. The two layouts therefore show the same language when the
 * screen turns.
 */
#include "ui/MainMenu.h"

#include "app/GameSceneManager.h"
#include "app/StoryHandOver.h"
#include "content/ContentManager.h"
#include "engine/GameObject.h"
#include "engine/Platform.h"
#include "engine/Runtime.h"
#include "engine/ui/Dropdown.h"

namespace GW {

void MainMenu::Start() {
    GetRuntime().SetTargetFrameRate(TARGET_FPS);
    UpdateLangDropDown();
}

void MainMenu::ExitApp() {
    Engine::Platform::Quit();
}

void MainMenu::OpenStoriesMenu() {
    GetRuntime().Get<GameSceneManager>().LoadStoriesMenu();
}

void MainMenu::OpenRandomStory() {
    auto story = GetRuntime().Get<ContentManager>().RandomStory();
    // With no story in the current language nothing opens; the flag is set only for a story
    // that really opens, so a later story from the list still returns to the list.
    if (!story)
        return;
    GetRuntime().Get<StoryHandOver>().ReturnToMainMenu = true;
    GetRuntime().Get<GameSceneManager>().LoadStory(std::move(story));
}

void MainMenu::UpdateLangDropDown() {
    const std::string& lang = GetRuntime().Get<ContentManager>().CurrentLanguage();
    for (const MainMenuDataElements* layout : {&m_portraitData, &m_landscapeData}) {
        Engine::Dropdown* dropdown = layout->m_languagesDropDown;
        if (!dropdown)
            continue;
        std::vector<std::string> options;
        for (const auto& option : dropdown->Options())
            options.push_back(option.Text);
        // Setting the value without a notification keeps this update from being taken for a choice
        // by the player.
        dropdown->SetValueWithoutNotify(FindLangIndex(options, lang));
    }
}

int MainMenu::FindLangIndex(const std::vector<std::string>& options, const std::string& lang) {
    for (size_t i = 0; i < options.size(); ++i)
        if (options[i] == lang)
            return static_cast<int>(i);
    // A language missing from the options selects the first entry, the same result as a match at
    // index 0.
    return 0;
}

std::string MainMenu::OptionText(const Engine::Dropdown* dropdown, int index) {
    // The negative test has to precede the cast, which would turn -1 into a huge index. A missing
    // dropdown also yields "en".
    if (!dropdown || index < 0 || static_cast<size_t>(index) >= dropdown->Options().size())
        return "en";
    return dropdown->Options()[static_cast<size_t>(index)].Text;
}

void MainMenu::OnLanguageChangePortrait(int index) {
    OnLanguageChange(OptionText(m_portraitData.m_languagesDropDown, index));
}

void MainMenu::OnLanguageChangeLandscape(int index) {
    OnLanguageChange(OptionText(m_landscapeData.m_languagesDropDown, index));
}

void MainMenu::OnLanguageChange(const std::string& lang) {
    GetRuntime().Get<ContentManager>().SetCurrentLanguage(lang);
    // Brings the other layout's list in line with the one just used.
    UpdateLangDropDown();
}

}  // namespace GW
