#include "tools/gwcollect/Report.h"

#include <algorithm>
#include <charconv>
#include <set>
#include <unordered_map>
#include <vector>

#include "base/Files.h"

namespace GW::GwCollect {

namespace {

std::string Escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

struct Bar {
    std::string Label;
    double Value = 0;
    std::string Text;  // what the bar's end says
};

constexpr const char* COLOURS[] = {"#3b5b92", "#c0703a"};

// Horizontal bars, one row a label; a second series (if any) drawn below the first in each row.
std::string BarChart(const std::vector<std::vector<Bar>>& series,
                     const std::vector<std::string>& names) {
    if (series.empty() || series[0].empty())
        return "<p class=\"none\">No events yet.</p>\n";
    double max = 0;
    for (auto& s : series)
        for (auto& b : s)
            max = std::max(max, b.Value);
    if (max <= 0)
        max = 1;
    const int labelWidth = 220, barWidth = 420, barHeight = 16;
    const int rowHeight = static_cast<int>(series.size()) * (barHeight + 2) + 8;
    const int height = static_cast<int>(series[0].size()) * rowHeight + 24;
    std::string svg = "<svg class=\"chart\" viewBox=\"0 0 " +
                      std::to_string(labelWidth + barWidth + 90) + " " + std::to_string(height) +
                      "\" role=\"img\">\n";
    for (size_t row = 0; row < series[0].size(); ++row) {
        int y = static_cast<int>(row) * rowHeight;
        svg += "<text x=\"" + std::to_string(labelWidth - 8) + "\" y=\"" +
               std::to_string(y + barHeight - 3) + "\" text-anchor=\"end\">" +
               Escape(series[0][row].Label) + "</text>\n";
        for (size_t s = 0; s < series.size(); ++s) {
            const Bar& bar = series[s][row];
            int width = static_cast<int>(bar.Value / max * barWidth + 0.5);
            int by = y + static_cast<int>(s) * (barHeight + 2);
            svg += "<rect x=\"" + std::to_string(labelWidth) + "\" y=\"" + std::to_string(by) +
                   "\" width=\"" + std::to_string(std::max(width, 1)) + "\" height=\"" +
                   std::to_string(barHeight) + "\" fill=\"" + COLOURS[s % 2] + "\"/>\n";
            svg += "<text x=\"" + std::to_string(labelWidth + width + 6) + "\" y=\"" +
                   std::to_string(by + barHeight - 3) + "\">" + Escape(bar.Text) + "</text>\n";
        }
    }
    if (names.size() > 1) {
        int y = height - 8;
        int x = labelWidth;
        for (size_t s = 0; s < names.size(); ++s, x += 160)
            svg += "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y - 10) +
                   "\" width=\"12\" height=\"12\" fill=\"" + COLOURS[s % 2] + "\"/><text x=\"" +
                   std::to_string(x + 18) + "\" y=\"" + std::to_string(y) + "\">" +
                   Escape(names[s]) + "</text>\n";
    }
    return svg + "</svg>\n";
}

std::string Count(int64_t n) {
    return std::to_string(n);
}

std::string Percent(int64_t part, int64_t whole) {
    if (whole == 0)
        return "–";
    return std::to_string(static_cast<int>(
               100.0 * static_cast<double>(part) / static_cast<double>(whole) + 0.5)) +
           " %";
}

std::vector<Bar> ByInstalls(const std::map<std::string, int64_t>& groups) {
    std::vector<Bar> bars;
    for (auto& [label, installs] : groups)
        bars.push_back({label, static_cast<double>(installs), Count(installs) + " installs"});
    std::stable_sort(bars.begin(), bars.end(),
                     [](const Bar& a, const Bar& b) { return a.Value > b.Value; });
    return bars;
}

// Whichever the database, the numbers and names of these queries come back as text.
int64_t Number(std::string_view text) {
    int64_t n = 0;
    std::from_chars(text.data(), text.data() + text.size(), n);
    return n;
}

constexpr const char* STORY_EVENTS = "name IN ('gw_start_story', 'gw_end_story')";

}  // namespace

Base::Status Report::Read(EventStore& store) {
    using Columns = EventStore::Columns;
    if (auto read = store.Query("SELECT count(*) FROM events",
                                [&](const Columns& row) { m_events = Number(row[0]); });
        !read)
        return read;

    // One row per install, session, build and version, in install order (the order of the
    // index that covers it): the first day of each install and session, and what each install
    // used, counted once per install.
    std::unordered_map<std::string, std::string> sessionDays;
    std::string install, installDay;
    std::set<std::string> builds, versions;
    auto endInstall = [&] {
        if (install.empty())
            return;
        ++m_installs;
        ++m_days[installDay].NewInstalls;
        for (auto& build : builds)
            ++m_builds[build];
        for (auto& version : versions)
            ++m_versions[version];
        builds.clear();
        versions.clear();
    };
    auto envelope = [&](const Columns& row) {
        if (row[0] != install) {
            endInstall();
            install = row[0];
            installDay = row[4];
        } else if (row[4] < installDay) {
            installDay = row[4];
        }
        auto [day, made] = sessionDays.try_emplace(std::string(row[1]), row[4]);
        if (!made && row[4] < day->second)
            day->second = row[4];
        builds.emplace(row[2]);
        versions.emplace(row[3]);
    };
    if (auto read = store.Query("SELECT install, session, content_build, app_version, " +
                                    store.DayOf("min(time)") +
                                    " FROM events GROUP BY install, session, content_build, "
                                    "app_version ORDER BY install",
                                envelope);
        !read)
        return read;
    endInstall();
    m_sessions = static_cast<int64_t>(sessionDays.size());
    for (auto& [session, day] : sessionDays)
        ++m_days[day].Sessions;

    auto storyFigures = [](std::map<std::string, StoryFigures>& groups) {
        return [&groups](const Columns& row) {
            StoryFigures& f = groups[std::string(row[0])];
            if (row[1] == "gw_start_story") {
                f.Opened = Number(row[2]);
                f.Readers = Number(row[3]);
            } else {
                f.Finished = Number(row[2]);
                f.Finishers = Number(row[3]);
            }
        };
    };
    for (auto [column, groups] : {std::pair{"story", &m_stories}, {"language", &m_languages}})
        if (auto read = store.Query(std::string("SELECT ") + column +
                                        ", name, count(*), count(DISTINCT install) FROM events "
                                        "WHERE " +
                                        STORY_EVENTS + " GROUP BY " + column + ", name",
                                    storyFigures(*groups));
            !read)
            return read;
    if (auto read = store.Query(std::string("SELECT name, count(DISTINCT install) FROM events "
                                            "WHERE ") +
                                    STORY_EVENTS + " GROUP BY name",
                                [&](const Columns& row) {
                                    (row[0] == "gw_start_story" ? m_readers : m_finishers) =
                                        Number(row[1]);
                                });
        !read)
        return read;
    return store.Query(
        std::string("SELECT language, count(DISTINCT install) FROM events WHERE ") + STORY_EVENTS +
            " GROUP BY language",
        [&](const Columns& row) { m_languageInstalls[std::string(row[0])] = Number(row[1]); });
}

std::string Report::Html() const {
    std::string html =
        "<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
        "<title>Gloamwick readers</title>\n<style>\n"
        "body{font:15px/1.4 system-ui,sans-serif;margin:2em auto;max-width:60em;color:#222}\n"
        "h1{font-size:1.6em}h2{font-size:1.15em;margin-top:2em;border-bottom:1px solid #ddd}\n"
        ".totals{display:flex;gap:2em}.totals div{font-size:.9em;color:#555}\n"
        ".totals b{display:block;font-size:2em;color:#222}\n"
        ".chart{width:100%;max-width:46em}.chart text{font-size:12px;fill:#333}\n"
        "table{border-collapse:collapse}td,th{padding:.2em .8em;text-align:right}\n"
        "td:first-child,th:first-child{text-align:left}.none{color:#777}\n"
        "</style></head><body>\n<h1>Gloamwick readers</h1>\n";
    html += "<div class=\"totals\"><div><b>" + Count(m_installs) + "</b>installs</div><div><b>" +
            Count(m_sessions) + "</b>sessions</div><div><b>" + Count(m_events) +
            "</b>events</div><div><b>" + Percent(m_finishers, m_readers) +
            "</b>of readers finished a case</div></div>\n";

    html += "<h2>New installs and sessions per day</h2>\n";
    std::vector<Bar> installs, sessions;
    for (auto& [day, figures] : m_days) {
        installs.push_back({day, static_cast<double>(figures.NewInstalls),
                            Count(figures.NewInstalls) + " new installs"});
        sessions.push_back(
            {day, static_cast<double>(figures.Sessions), Count(figures.Sessions) + " sessions"});
    }
    html += BarChart({installs, sessions}, {"new installs", "sessions"});

    auto storyCharts = [&](const std::map<std::string, StoryFigures>& groups, const char* what) {
        std::vector<std::pair<std::string, const StoryFigures*>> order;
        for (auto& [label, figures] : groups)
            order.push_back({label.empty() ? "(none)" : label, &figures});
        std::stable_sort(order.begin(), order.end(),
                         [](auto& a, auto& b) { return a.second->Opened > b.second->Opened; });
        std::vector<Bar> opened, finished, share;
        std::string table = "<table><tr><th>" + std::string(what) +
                            "</th><th>opened</th><th>finished</th><th>readers</th><th>finished "
                            "by</th><th>share</th></tr>\n";
        for (auto& [label, f] : order) {
            opened.push_back({label, static_cast<double>(f->Opened), Count(f->Opened) + " opened"});
            finished.push_back(
                {label, static_cast<double>(f->Finished), Count(f->Finished) + " finished"});
            share.push_back({label,
                             f->Readers == 0 ? 0.0
                                             : static_cast<double>(f->Finishers) /
                                                   static_cast<double>(f->Readers),
                             Percent(f->Finishers, f->Readers)});
            table += "<tr><td>" + Escape(label) + "</td><td>" + Count(f->Opened) + "</td><td>" +
                     Count(f->Finished) + "</td><td>" + Count(f->Readers) + "</td><td>" +
                     Count(f->Finishers) + "</td><td>" + Percent(f->Finishers, f->Readers) +
                     "</td></tr>\n";
        }
        return std::make_pair(
            BarChart({opened, finished}, {"opened", "finished"}) + table + "</table>\n",
            BarChart({share}, {}));
    };
    auto [perStory, storyShare] = storyCharts(m_stories, "story");
    html += "<h2>Stories opened and finished</h2>\n" + perStory;
    html += "<h2>Share of readers who finish the case</h2>\n" + storyShare;
    html += "<h2>Stories opened and finished per language</h2>\n" +
            storyCharts(m_languages, "language").first;
    html += "<h2>Languages chosen</h2>\n" + BarChart({ByInstalls(m_languageInstalls)}, {});
    html += "<h2>Content builds in use</h2>\n" + BarChart({ByInstalls(m_builds)}, {});
    html += "<h2>App versions in use</h2>\n" + BarChart({ByInstalls(m_versions)}, {});
    return html + "</body></html>\n";
}

Base::Status Report::Write(EventStore& store, const std::filesystem::path& outDir) {
    Report report;
    if (auto read = report.Read(store); !read)
        return read;
    std::error_code ec;
    std::filesystem::create_directories(outDir, ec);
    if (ec)
        return Base::Failure("File", "cannot make " + outDir.string() + ": " + ec.message());
    return Base::WriteFileAtomically(outDir / PAGE, report.Html());
}

}  // namespace GW::GwCollect
