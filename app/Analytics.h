#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/ServiceComponent.h"

namespace GW::Proto {
class Story;
}

namespace GW {

// Reports the usage events: the app opened, a story started, a story finished. It keeps no
// state; each call hands one event to the analytics client at once.
class Analytics : public Engine::ServiceComponent<Analytics> {
public:
    static constexpr bool CREATE_WHEN_ACCESSED = false;
    static constexpr bool DONT_DESTROY_ON_LOAD = true;

    static constexpr const char* EVENT_START_STORY = "gw_start_story";
    static constexpr const char* EVENT_END_STORY = "gw_end_story";
    static constexpr const char* PARAM_STORY = "story";
    static constexpr const char* PARAM_STORY_ID = "story_id";

    void AppOpened();
    void StartStory(const Proto::Story& story);
    void EndStory(const Proto::Story& story);

protected:
    void Start() override;

private:
    using Parameters = std::vector<std::pair<std::string, std::string>>;
    void LogEvent(const std::string& name, const Parameters& parameters);
    static Parameters StoryParameters(const Proto::Story& story);
};

}  // namespace GW
