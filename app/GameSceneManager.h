#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/ServiceComponent.h"

namespace GW {
namespace Proto {
class Story;
}

// Switches between the app's four scenes; every load is a single-mode load by index.
class GameSceneManager : public Engine::ServiceComponent<GameSceneManager> {
public:
    static constexpr bool CREATE_WHEN_ACCESSED = true;
    static constexpr bool DONT_DESTROY_ON_LOAD = true;

    static constexpr int32_t SCENE_APP_LOADER = 0;
    static constexpr int32_t SCENE_MAIN_MENU = 1;
    static constexpr int32_t SCENE_STORIES_MENU = 2;
    static constexpr int32_t SCENE_STORY = 3;

    void LoadAppLoader();
    void LoadMainMenu();
    void LoadStoriesMenu();
    // Hands the story to the story screen, then loads its scene.
    void LoadStory(std::shared_ptr<const Proto::Story> story);

    // How far the story list was scrolled (units) and in which language, so that coming back to
    // it keeps the place; a new start of the app begins at the top.
    struct StoryListPlace {
        float Offset = 0;
        std::string Language;
    };
    StoryListPlace ListPlace;

private:
    void Load(int32_t index);
};

}  // namespace GW
