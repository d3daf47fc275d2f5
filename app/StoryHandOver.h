#pragma once

#include <memory>

namespace GW {
namespace Proto {
class Story;
}

// Carries the chosen story into the story scene and says where leaving it returns to. It
// outlives scene loads and belongs to the runtime (Runtime::Get<StoryHandOver>()), so every new
// runtime starts with none.
struct StoryHandOver {
    std::shared_ptr<const Proto::Story> StoryToLoad;
    bool ReturnToMainMenu = false;
};

}  // namespace GW
