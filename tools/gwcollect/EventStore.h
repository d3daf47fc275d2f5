#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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

    // One row of a query, each column as text (NULL as "").
    using Columns = std::vector<std::string_view>;
    // Runs one read-only query, row by row: the report asks for its figures already counted,
    // so the database does the work over its indexes and only a few rows come back.
    virtual Base::Status Query(const std::string& sql,
                               const std::function<void(const Columns&)>& row) = 0;
    // The SQL of the UTC day, "YYYY-MM-DD", of a value or aggregate of the time column.
    virtual std::string DayOf(const std::string& time) const = 0;

    // "sqlite:PATH" or "postgresql://..." (also "postgres://..."); a failure names the problem.
    static Base::Result<std::unique_ptr<EventStore>> Open(const std::string& url);
};

}  // namespace GW::GwCollect
