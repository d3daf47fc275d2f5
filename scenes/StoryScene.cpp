#include "engine/Runtime.h"
#include "scenes/Scenes.h"

namespace GW {

void BuildStoryScene(Engine::Runtime& runtime) {
    runtime.CreateObject("Story");
}

}  // namespace GW
