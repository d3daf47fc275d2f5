/*
 * Picks the database behind an EventStore by the prefix of the URL. SQLite gets only what follows
 * the prefix ("sqlite:/tmp/a.db" opens "/tmp/a.db"), PostgreSQL the URL as it is.
 */
#include "tools/gwcollect/EventStore.h"

#include "tools/gwcollect/SqliteStore.h"
#if GW_COLLECT_POSTGRES
#include "tools/gwcollect/PostgresStore.h"
#endif

namespace GW::GwCollect {

Base::Result<std::unique_ptr<EventStore>> EventStore::Open(const std::string& url) {
    constexpr std::string_view SQLITE = "sqlite:";
    if (url.starts_with(SQLITE)) {
        auto store = SqliteStore::Open(url.substr(SQLITE.size()));
        if (!store)
            return store.Error();
        return std::unique_ptr<EventStore>(std::move(store.Value()));
    }
    if (url.starts_with("postgresql://") || url.starts_with("postgres://")) {
#if GW_COLLECT_POSTGRES
        auto store = PostgresStore::Open(url);
        if (!store)
            return store.Error();
        return std::unique_ptr<EventStore>(std::move(store.Value()));
#else
        // The scheme is recognised in either build, so the user learns that support is absent
        // instead of being told the URL is malformed.
        return Base::Failure("Usage", "this gwcollect was built without PostgreSQL (libpq)");
#endif
    }
    return Base::Failure("Usage", "--db wants sqlite:PATH or postgresql://..., not '" + url + "'");
}

}  // namespace GW::GwCollect
