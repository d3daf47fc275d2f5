#include "engine/Runtime.h"
#include "scenes/Scenes.h"

namespace GW {

void BuildStoriesMenuScene(Engine::Runtime& runtime) {
    runtime.CreateObject("StoriesMenu");
}

}  // namespace GW
