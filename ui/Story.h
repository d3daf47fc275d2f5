#pragma once

#include <memory>

#include "engine/Component.h"

namespace GW {
namespace Proto {
class Story;
}

// The story screen. The story hand-over lives here as class-wide values that outlive scene loads.
class Story : public Engine::Component {
public:
    // The story to show: set by GameSceneManager::LoadStory, read when the screen starts.
    static inline std::shared_ptr<const Proto::Story> StoryToLoad;
    // Leaving the story returns to the main menu instead of the story list (random story).
    static inline bool ReturnToMainMenu = false;
};

}  // namespace GW
