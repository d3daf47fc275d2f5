#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <unordered_map>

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

    // Reads every event of the store and writes DIR/index.html.
    static Base::Status Write(EventStore& store, const std::filesystem::path& outDir);

    void Add(const EventStore::StoredEvent& event);
    std::string Html() const;

private:
    struct StoryFigures {
        int Opened = 0;
        int Finished = 0;
        std::set<std::string> Readers;    // installs that opened it
        std::set<std::string> Finishers;  // installs that finished it
    };
    struct DayFigures {
        int NewInstalls = 0;
        int Sessions = 0;
    };

    int64_t m_events = 0;
    // The first day ("YYYY-MM-DD") each install and session was seen on; the events come in any
    // order, so a sequential scan of the table is enough.
    std::unordered_map<std::string, std::string> m_installs;
    std::unordered_map<std::string, std::string> m_sessions;
    std::map<std::string, StoryFigures> m_stories;
    std::map<std::string, StoryFigures> m_languages;
    std::map<std::string, std::set<std::string>> m_builds;
    std::map<std::string, std::set<std::string>> m_versions;
    std::map<std::string, std::set<std::string>> m_languageInstalls;
};

}  // namespace GW::GwCollect
