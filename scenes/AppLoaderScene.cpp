#include "engine/Runtime.h"
#include "scenes/Scenes.h"

namespace GW {

void BuildAppLoaderScene(Engine::Runtime& runtime) {
    runtime.CreateObject("AppLoader");
}

}  // namespace GW
