/*
 * Registers the scene builders with the runtime; a builder's list position is its index.
 */
#include "scenes/Scenes.h"

#include "engine/Runtime.h"

namespace GW {

void RegisterScenes(Engine::Runtime& runtime) {
    runtime.SetScenes(
        {BuildAppLoaderScene, BuildMainMenuScene, BuildStoriesMenuScene, BuildStoryScene});
}

}  // namespace GW
