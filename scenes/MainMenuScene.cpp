#include "engine/Runtime.h"
#include "scenes/Scenes.h"

namespace GW {

void BuildMainMenuScene(Engine::Runtime& runtime) {
    runtime.CreateObject("MainMenu");
}

}  // namespace GW
