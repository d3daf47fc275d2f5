#include "tools/gwcollect/Report.h"

#include <algorithm>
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

std::string Percent(size_t part, size_t whole) {
    if (whole == 0)
        return "–";
    return std::to_string(static_cast<int>(
               100.0 * static_cast<double>(part) / static_cast<double>(whole) + 0.5)) +
           " %";
}

std::vector<Bar> ByInstalls(const std::map<std::string, std::set<std::string>>& groups) {
    std::vector<Bar> bars;
    for (auto& [label, installs] : groups)
        bars.push_back({label, static_cast<double>(installs.size()),
                        Count(static_cast<int64_t>(installs.size())) + " installs"});
    std::stable_sort(bars.begin(), bars.end(),
                     [](const Bar& a, const Bar& b) { return a.Value > b.Value; });
    return bars;
}

}  // namespace

void Report::Add(const EventStore::StoredEvent& event) {
    ++m_events;
    std::string day = event.Time.substr(0, 10);
    for (auto* firstSeen : {&m_installs[event.Install], &m_sessions[event.Session]})
        if (firstSeen->empty() || day < *firstSeen)
            *firstSeen = day;
    m_builds[std::to_string(event.ContentBuild)].insert(event.Install);
    m_versions[event.AppVersion].insert(event.Install);
    const bool opened = event.Name == "gw_start_story";
    const bool finished = event.Name == "gw_end_story";
    if (!opened && !finished)
        return;
    m_languageInstalls[event.Language].insert(event.Install);
    for (StoryFigures* f : {&m_stories[event.Story], &m_languages[event.Language]}) {
        if (opened) {
            ++f->Opened;
            f->Readers.insert(event.Install);
        } else {
            ++f->Finished;
            f->Finishers.insert(event.Install);
        }
    }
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
    size_t readers = 0, finishers = 0;
    {
        std::set<std::string> r, f;
        for (auto& [story, figures] : m_stories) {
            r.insert(figures.Readers.begin(), figures.Readers.end());
            f.insert(figures.Finishers.begin(), figures.Finishers.end());
        }
        readers = r.size();
        finishers = f.size();
    }
    html += "<div class=\"totals\"><div><b>" + Count(static_cast<int64_t>(m_installs.size())) +
            "</b>installs</div><div><b>" + Count(static_cast<int64_t>(m_sessions.size())) +
            "</b>sessions</div><div><b>" + Count(m_events) + "</b>events</div><div><b>" +
            Percent(finishers, readers) + "</b>of readers finished a case</div></div>\n";

    html += "<h2>New installs and sessions per day</h2>\n";
    std::vector<Bar> installs, sessions;
    std::map<std::string, DayFigures> days;
    for (auto& [install, day] : m_installs)
        ++days[day].NewInstalls;
    for (auto& [session, day] : m_sessions)
        ++days[day].Sessions;
    for (auto& [day, figures] : days) {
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
                             f->Readers.empty() ? 0.0
                                                : static_cast<double>(f->Finishers.size()) /
                                                      static_cast<double>(f->Readers.size()),
                             Percent(f->Finishers.size(), f->Readers.size())});
            table += "<tr><td>" + Escape(label) + "</td><td>" + Count(f->Opened) + "</td><td>" +
                     Count(f->Finished) + "</td><td>" +
                     Count(static_cast<int64_t>(f->Readers.size())) + "</td><td>" +
                     Count(static_cast<int64_t>(f->Finishers.size())) + "</td><td>" +
                     Percent(f->Finishers.size(), f->Readers.size()) + "</td></tr>\n";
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
    if (auto read = store.ForEach([&](const EventStore::StoredEvent& e) { report.Add(e); }); !read)
        return read;
    std::error_code ec;
    std::filesystem::create_directories(outDir, ec);
    if (ec)
        return Base::Failure("File", "cannot make " + outDir.string() + ": " + ec.message());
    return Base::WriteFileAtomically(outDir / PAGE, report.Html());
}

}  // namespace GW::GwCollect
