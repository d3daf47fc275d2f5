#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "base/Result.h"
#include "tools/gwcollect/EventStore.h"

namespace GW::GwCollect {

// The publisher's page: one static HTML file with its charts as inline SVG, no script and
// nothing fetched, so it opens anywhere (a browser, a mail attachment, an intranet share).
// Daily new installs and sessions, stories opened and finished per story and per language, the
// share of readers who finish each case, and the content builds, app versions and languages in
// use (counted by install).
class Report {
public:
    static constexpr const char* PAGE = "index.html";

    // Counts the events of the store and writes DIR/index.html.
    static Base::Status Write(EventStore& store, const std::filesystem::path& outDir);

    // The figures, counted by the database: a few grouped queries, each one pass over an index.
    Base::Status Read(EventStore& store);
    std::string Html() const;

private:
    struct StoryFigures {
        int64_t Opened = 0;
        int64_t Finished = 0;
        int64_t Readers = 0;    // installs that opened it
        int64_t Finishers = 0;  // installs that finished it
    };
    struct DayFigures {
        int64_t NewInstalls = 0;
        int64_t Sessions = 0;
    };

    int64_t m_events = 0;
    int64_t m_installs = 0;
    int64_t m_sessions = 0;
    // Installs that opened any story, and that finished any.
    int64_t m_readers = 0;
    int64_t m_finishers = 0;
    // By the first day ("YYYY-MM-DD") each install and session was seen on.
    std::map<std::string, DayFigures> m_days;
    std::map<std::string, StoryFigures> m_stories;
    std::map<std::string, StoryFigures> m_languages;
    // Installs by what they used.
    std::map<std::string, int64_t> m_builds;
    std::map<std::string, int64_t> m_versions;
    std::map<std::string, int64_t> m_languageInstalls;
};

}  // namespace GW::GwCollect
