/*
 * Turns each navigation request into a runtime scene load by fixed index; the story scene alone
 * takes data, passed through the runtime's StoryHandOver.
 */
#include "app/GameSceneManager.h"

#include "app/StoryHandOver.h"
#include "engine/GameObject.h"
#include "engine/Runtime.h"

namespace GW {

void GameSceneManager::LoadAppLoader() {
    Load(SCENE_APP_LOADER);
}
void GameSceneManager::LoadMainMenu() {
    Load(SCENE_MAIN_MENU);
}
void GameSceneManager::LoadStoriesMenu() {
    Load(SCENE_STORIES_MENU);
}

void GameSceneManager::LoadStory(std::shared_ptr<const Proto::Story> story) {
    // Stored before the load is requested, so the story scene can find it.
    GetRuntime().Get<StoryHandOver>().StoryToLoad = std::move(story);
    Load(SCENE_STORY);
}

void GameSceneManager::Load(int32_t index) {
    GetRuntime().LoadScene(index);
}

}  // namespace GW
