#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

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
    // The window's title outside a story, and after the open case's title within one.
    static constexpr const char* APP_TITLE = "Gloamwick";

    // The parts of the solution that can be revealed one by one; Body is the victim figure with
    // the body text.
    enum class Answer { Who, Why, Where, How, Weapon, Body };
    static constexpr size_t ANSWER_COUNT = 6;

    // What lies on top of one layout's solution: the covers of each answer (an answer may have
    // several, such as the figure and the body text), and the control that reveals them all.
    struct SolutionCovers {
        std::array<std::vector<Engine::GameObject*>, ANSWER_COUNT> Covers;
        Engine::GameObject* ShowSolution = nullptr;
        // Shows whether "always show" is on.
        Engine::GameObject* AlwaysShowCheck = nullptr;
    };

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
    // Offered in the popup only when the story is already played.
    Engine::GameObject* m_markUnsolvedButton = nullptr;
    SolutionCovers m_portraitCovers;
    SolutionCovers m_landscapeCovers;
    // Shared by both layouts.
    SolutionCovers m_overlayCovers;

    // Shows the end-story popup, or leaves without marking when there is none.
    void BackToStoriesMenu();
    void EndStory(bool markAsPlayed);
    void CancelEndStory();
    void ToggleInStoryMenu();
    // Leaves like EndStory(false), after taking the story off the played ones.
    void MarkAsUnsolved();

    void RevealAnswer(Answer answer);
    void ShowSolution();
    bool IsRevealed(Answer answer) const { return m_revealed[static_cast<size_t>(answer)]; }
    // Turns covering off (everything shows, now and in later stories) or on again (everything
    // is covered again); kept in the settings.
    void SetAlwaysShowSolution(bool on);
    void ToggleAlwaysShowSolution() { SetAlwaysShowSolution(!m_alwaysShowSolution); }
    bool AlwaysShowSolution() const { return m_alwaysShowSolution; }

protected:
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    void InitializeData(const StoryDataElements& dataElements, const Proto::Story& story);
    // The text shown for a string id, cut to the build's limit; looked up (and cut, and logged)
    // once for both layouts.
    const std::string& ShownText(const std::string& id);

    std::map<std::string, std::string> m_shownTexts;

    void ApplyCovers();
    void ApplyCovers(const SolutionCovers& covers);

    std::array<bool, ANSWER_COUNT> m_revealed{};
    bool m_alwaysShowSolution = false;
};

}  // namespace GW
