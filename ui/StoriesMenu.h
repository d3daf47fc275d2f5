#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/Component.h"

namespace Engine {
class GameObject;
class RectTransform;
class ScrollView;
}  // namespace Engine

namespace GW {
namespace Proto {
class Story;
}

// The story list screen: one entry per story offered in the current language, in the content
// service's order, built into both layouts. A tap opens the story; back returns to the main menu.
class StoriesMenu : public Engine::Component {
public:
    static constexpr int TARGET_FPS = 30;

    // Set in the scene's setup. The template must carry a button (and usually a StoryMenuEntry).
    Engine::GameObject* m_storyEntryTemplate = nullptr;
    Engine::RectTransform* m_storiesParentLandscape = nullptr;
    Engine::RectTransform* m_storiesParentPortrait = nullptr;
    // The lists' scroll views; the place is kept across a turn and when coming back. May be empty.
    Engine::ScrollView* m_scrollPortrait = nullptr;
    Engine::ScrollView* m_scrollLandscape = nullptr;
    // Shown when no story is offered in the current language; may be left empty.
    Engine::GameObject* m_emptyNotePortrait = nullptr;
    Engine::GameObject* m_emptyNoteLandscape = nullptr;

    void OpenStory(std::shared_ptr<const Proto::Story> story);
    void BackToMainMenu();

    // Whether the list offers the story in lang; the content service filters random picks the same
    // way.
    static bool IsStoryLanguageEnabled(const Proto::Story& story, std::string_view lang);

protected:
    void Start() override;
    void Update() override;

private:
    // The list that is shown, and the place it is scrolled to.
    Engine::ScrollView* ShownList() const;
    void KeepPlace();

    void CreateStory(const std::shared_ptr<const Proto::Story>& story,
                     Engine::RectTransform* parentRoot);

    std::string m_language;
};

}  // namespace GW
