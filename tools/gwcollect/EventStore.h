#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/Result.h"
#include "tools/gwcollect/EventBatch.h"

namespace GW::GwCollect {

// Where the collector keeps the events: each stored once under its id, a batch in one
// transaction, durable when Store returns. Opening applies the schema migrations the database
// has not had yet (table schema_version).
class EventStore {
public:
    virtual ~EventStore() = default;
    // All events of the batch, or none; an event whose id is stored already is left as it is.
    // Safe from several threads.
    virtual Base::Status Store(const EventBatch& batch) = 0;

    // One stored event with its envelope, as the report reads it.
    struct StoredEvent {
        std::string Install, Session, AppVersion, Platform, Language, Name, Time;
        // The value of the "story" parameter, "" when there is none; picked out by the database.
        std::string Story;
        int64_t ContentBuild = 0;
    };
    // Every stored event, in no particular order, streamed.
    virtual Base::Status ForEach(const std::function<void(const StoredEvent&)>& visit) = 0;

    // "sqlite:PATH" or "postgresql://..." (also "postgres://..."); a failure names the problem.
    static Base::Result<std::unique_ptr<EventStore>> Open(const std::string& url);
};

}  // namespace GW::GwCollect
