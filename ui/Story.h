#pragma once

#include <memory>

#include "app/StoryHandOver.h"
#include "engine/Component.h"
#include "engine/Runtime.h"
#include "engine/ui/Sprite.h"
#include "ui/StoryDataElements.h"

namespace GW {
namespace Proto {
class Story;
}

// The story screen: one story's case card in both layouts, the in-story menu panel and the
// end-story popup. The story hand-over is reached here as class-wide values that outlive scene
// loads; they belong to the runtime (StoryHandOver).
class Story : public Engine::Component {
public:
    static constexpr int TARGET_FPS = 15;

    // The story to show: set by GameSceneManager::LoadStory, read when the screen starts.
    static std::shared_ptr<const Proto::Story>& StoryToLoad() {
        return Engine::Runtime::Current()->Get<StoryHandOver>().StoryToLoad;
    }
    // Leaving the story returns to the main menu instead of the story list (random story).
    static bool& ReturnToMainMenu() {
        return Engine::Runtime::Current()->Get<StoryHandOver>().ReturnToMainMenu;
    }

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
};

}  // namespace GW
