#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/Result.h"

namespace GW::GwCollect {

// One uploaded usage event.
struct Event {
    std::string Id;
    std::string Name;
    std::string Time;        // UTC, "2024-05-01T12:00:00.123Z"
    std::string ParamsJson;  // the parameter array as it came, [{"name": ..., "value": ...}]
    std::string Story;       // the value of the first "story" parameter, "" when there is none
};

// One upload of the app: who sent it (the envelope) and its events. The document is described
// by docs/events.schema.json; Parse checks every rule of it.
struct EventBatch {
    static constexpr size_t MAX_EVENTS = 100;

    std::string Install;
    std::string Session;
    std::string AppVersion;
    std::string Platform;
    std::string Language;
    int64_t ContentBuild = 0;
    std::vector<Event> Events;

    // The batch, or a failure whose message names the member that broke a rule and how.
    static Base::Result<EventBatch> Parse(std::string_view body);
};

}  // namespace GW::GwCollect
