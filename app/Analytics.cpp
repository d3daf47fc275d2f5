#include "app/Analytics.h"

#include "platform/AnalyticsClient.h"
#include "proto/Stories.pb.h"

namespace GW {

// Wakes the client at launch, so events queued by an earlier launch go up without waiting for a
// new one.
void Analytics::Start() {
    GetRuntime().Get<AnalyticsClient>();
}

void Analytics::AppOpened() {
    GetRuntime().Get<AnalyticsClient>().LogAppOpen();
}

void Analytics::StartStory(const Proto::Story& story) {
    LogEvent(EVENT_START_STORY, StoryParameters(story));
}

void Analytics::EndStory(const Proto::Story& story) {
    LogEvent(EVENT_END_STORY, StoryParameters(story));
}

Analytics::Parameters Analytics::StoryParameters(const Proto::Story& story) {
    // A story without an id still sends the parameter, with empty text.
    return {{PARAM_STORY, story.editorname()},
            {PARAM_STORY_ID, story.has_id() ? story.id().value() : std::string()}};
}

void Analytics::LogEvent(const std::string& name, const Parameters& parameters) {
    std::vector<AnalyticsParameter> list;
    list.reserve(parameters.size());
    for (auto& [key, value] : parameters)
        list.push_back({key, value});
    GetRuntime().Get<AnalyticsClient>().LogEvent(name, list);
}

}  // namespace GW
