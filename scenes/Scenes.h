#pragma once

namespace Engine {
class Runtime;
}

namespace GW {

// Registers the app's four scenes by index: 0 loader, 1 main menu, 2 story list, 3 story.
void RegisterScenes(Engine::Runtime& runtime);

void BuildAppLoaderScene(Engine::Runtime& runtime);
void BuildMainMenuScene(Engine::Runtime& runtime);
void BuildStoriesMenuScene(Engine::Runtime& runtime);
void BuildStoryScene(Engine::Runtime& runtime);

}  // namespace GW
