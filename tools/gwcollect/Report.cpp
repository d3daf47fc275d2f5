/*
 * Turns the stored usage events into one HTML page by querying, gathering and then drawing. Write
 * runs these on a fresh Report: Read sends grouped SQL to the EventStore and fills the counters
 * and maps through row callbacks, Html renders those members without touching the store, and the
 * text goes to a file. The chart functions take plain vectors of DayColumn or Bar and return SVG
 * text put together from Rect, Text and Legend. Those helpers escape labels and tooltips
 * themselves, so callers hand them raw text.
 */
#include "tools/gwcollect/Report.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <set>
#include <unordered_map>
#include <vector>

#include "base/Files.h"

namespace GW::GwCollect {

namespace {

// Fits text for element content and for a double-quoted attribute; SvgOpen needs the quote
// replaced for its aria-label. A single quote passes through unchanged. UTF-8 sequences survive
// the byte-wise loop, since none of their bytes equals one of these ASCII characters. Text must
// pass through here only once, or the ampersands of the first pass are escaped again.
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

std::string Count(int64_t n) {
    return std::to_string(n);
}

// "1 install", "2 installs": the tooltips read as sentences.
std::string Counted(int64_t n, const std::string& one, const std::string& many) {
    return Count(n) + " " + (n == 1 ? one : many);
}

// Rounds to a whole percent by adding a half before the cast cuts off the fraction: 2 of 3 is
// 66.67, plus 0.5 is 67.17, so "67 %". By the same rule 199 of 200 reads "100 %". A whole of zero
// gives a dash, which also avoids the division by zero.
std::string Percent(int64_t part, int64_t whole) {
    if (whole == 0)
        return "–";
    return std::to_string(static_cast<int>(
               100.0 * static_cast<double>(part) / static_cast<double>(whole) + 0.5)) +
           " %";
}

// [Charts] Inline SVG in a fixed coordinate space, scaled by the page; every number is also
// written out (at a bar's end or in its tooltip), so nothing needs to be read off an axis.

constexpr int CHART_WIDTH = 860;
constexpr const char* FONT_ATTRIBUTES = "font-size=\"12\" fill=\"#333\"";

// The series' colours: a strong blue, an orange that stays apart from it for colour-blind
// readers, and the pale blue of a whole that a strong bar shows a part of.
constexpr const char* BLUE = "#2b6cb0";
constexpr const char* ORANGE = "#dd8a2e";
constexpr const char* PALE_BLUE = "#bcd3ee";
constexpr const char* GREEN = "#2f855a";
constexpr const char* GRID = "#e2e2e2";

// Rounds to the nearest whole unit, halves away from zero. The cast drops the fraction towards
// zero, so the half must carry the sign of the value: 2.5 becomes 3 and -2.5 becomes -3.
std::string Int(double v) {
    return std::to_string(static_cast<int64_t>(v + (v < 0 ? -0.5 : 0.5)));
}

// The width is raised to at least 1, so a bar of value zero still shows as a sliver and its
// tooltip can be reached; the height is taken as it is. The tooltip is a title element inside the
// rect, which browsers show on hover, so the element is closed at once only when there is none.
std::string Rect(double x, double y, double w, double h, const char* fill,
                 const std::string& tooltip = {}) {
    std::string rect = "<rect x=\"" + Int(x) + "\" y=\"" + Int(y) + "\" width=\"" +
                       Int(std::max(w, 1.0)) + "\" height=\"" + Int(h) + "\" fill=\"" + fill + "\"";
    if (tooltip.empty())
        return rect + "/>\n";
    return rect + "><title>" + Escape(tooltip) + "</title></rect>\n";
}

// Here y is the baseline of the text, not its top, which is why callers add a few units to centre
// it on a line or bar. Only the text is escaped: anchor and extra go into the tag verbatim, so
// extra has to be complete, ready-made attributes.
std::string Text(double x, double y, const std::string& text, const char* anchor = "start",
                 const char* extra = "") {
    return "<text x=\"" + Int(x) + "\" y=\"" + Int(y) + "\" text-anchor=\"" + anchor + "\" " +
           extra + ">" + Escape(text) + "</text>\n";
}

std::string SvgOpen(int height, const std::string& label) {
    return "<svg class=\"chart\" viewBox=\"0 0 " + std::to_string(CHART_WIDTH) + " " +
           std::to_string(height) + "\" role=\"img\" aria-label=\"" + Escape(label) + "\" " +
           FONT_ATTRIBUTES + " font-family=\"DejaVu Sans, Verdana, sans-serif\">\n";
}

// A legend in one line: a swatch and a name per series.
std::string Legend(double x, double y,
                   const std::vector<std::pair<const char*, std::string>>& keys) {
    std::string svg;
    for (auto& [colour, name] : keys) {
        svg += Rect(x, y - 10, 12, 12, colour) + Text(x + 18, y, name);
        // SVG text has no measured width here, so the next key's place is estimated at 7 units a
        // byte plus 34 for swatch and gaps: "opened" moves x on by 34 + 42 = 76.
        x += 34 + 7.0 * static_cast<double>(name.size());
    }
    return svg;
}

// The step of an axis with about `ticks` lines up to max: 1, 2, 2.5 or 5 times a power of ten.
double NiceStep(double max, int ticks) {
    // For a maximum of 37 and 5 ticks, raw is 7.4 and power is 1; the first multiple that reaches
    // 7.4 is 10, so the lines fall on 0, 10, 20, 30 and 40. The step never goes below 1, because
    // the axis shows counts: a maximum of 3 gives raw 0.6 and a step of 1. Raising max to 1 keeps
    // log10 away from zero.
    double raw = std::max(max, 1.0) / ticks;
    double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 2.5, 5.0, 10.0})
        if (m * power >= raw)
            return std::max(1.0, m * power);
    return 10 * power;
}

// Long names are cut to fit the label column; the whole name stays in the tooltip.
std::string Fit(const std::string& label, size_t chars) {
    if (label.size() <= chars)
        return label;
    // Lengths are in bytes. If the cut would fall on a UTF-8 continuation byte (10xxxxxx), it
    // moves back to the start of that character, so no half character is left before the ellipsis.
    // The subtraction needs chars to be at least 1; BarChart passes 4 or more.
    size_t cut = chars - 1;
    while (cut > 0 && (static_cast<unsigned char>(label[cut]) & 0xC0) == 0x80)
        --cut;
    return label.substr(0, cut) + "\u2026";
}

const char* MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// "2026-12-01" as "Dec 1".
std::string ShortDay(const std::string& day) {
    if (day.size() < 10)
        return day;
    // Reads the month from positions 5 and 6 and the date from 8 and 9; atoi drops the leading
    // zero, so "01" becomes 1. Text that is too short or has a month outside 1 to 12 is returned
    // as it came, which also keeps the index into MONTHS in range.
    int month = std::atoi(day.substr(5, 2).c_str()), date = std::atoi(day.substr(8, 2).c_str());
    if (month < 1 || month > 12)
        return day;
    return std::string(MONTHS[month - 1]) + " " + std::to_string(date);
}

struct DayColumn {
    std::string Day;
    int64_t NewInstalls = 0;
    int64_t Sessions = 0;
};

// Columns per day, two a day side by side, on a value axis with grid lines; each column's
// tooltip has its day and number.
std::string DayChart(const std::vector<DayColumn>& days) {
    if (days.empty())
        return "<p class=\"none\">No events yet.</p>\n";
    const double left = 56, right = 16, top = 34, plotHeight = 220, bottom = 40;
    const double plotWidth = CHART_WIDTH - left - right;
    // Starting at 1 rather than 0 keeps axisMax above zero, as it is divided by below, even if
    // each day's figures are zero.
    int64_t max = 1;
    for (auto& d : days)
        max = std::max({max, d.NewInstalls, d.Sessions});
    const double step = NiceStep(static_cast<double>(max), 5);
    // The top of the axis is the first grid line at or above the largest value, so no column rises
    // past the plot.
    const double axisMax = std::ceil(static_cast<double>(max) / step) * step;
    const int height = static_cast<int>(top + plotHeight + bottom);
    std::string svg = SvgOpen(height, "new installs and sessions per day");
    svg += Legend(left, 16, {{BLUE, "new installs"}, {ORANGE, "sessions"}});
    // The extra half step makes sure the top line is drawn even when repeated adding leaves v
    // slightly above axisMax.
    for (double v = 0; v <= axisMax + step / 2; v += step) {
        // SVG's y grows downwards, so values are subtracted from the bottom edge: 0 lies at y =
        // 254 and axisMax at y = 34.
        double y = top + plotHeight - v / axisMax * plotHeight;
        svg += "<line x1=\"" + Int(left) + "\" x2=\"" + Int(left + plotWidth) + "\" y1=\"" +
               Int(y) + "\" y2=\"" + Int(y) + "\" stroke=\"" + (v == 0 ? "#888" : GRID) + "\"/>\n";
        svg += Text(left - 6, y + 4, Int(v), "end");
    }
    // The days share the 788 units of plot width evenly. With 30 days a slot is about 26 units,
    // each column takes 0.4 of it, and 60 / 26.3 rounded up puts a label at every third day.
    const double slot = plotWidth / static_cast<double>(days.size());
    const double barWidth = std::min(28.0, slot * 0.4);
    // A label every few days, so that they never overlap.
    const size_t every = std::max<size_t>(1, static_cast<size_t>(std::ceil(60.0 / slot)));
    for (size_t i = 0; i < days.size(); ++i) {
        const DayColumn& d = days[i];
        double mid = left + slot * (static_cast<double>(i) + 0.5);
        // The pair meets at the middle of the slot: the first column ends there and the second
        // starts there. Drawing each one unit narrower than barWidth leaves a gap between them.
        struct {
            int64_t value;
            const char* colour;
            std::string what;
            double x;
        } columns[] = {{d.NewInstalls, BLUE, Counted(d.NewInstalls, "new install", "new installs"),
                        mid - barWidth},
                       {d.Sessions, ORANGE, Counted(d.Sessions, "session", "sessions"), mid}};
        for (auto& c : columns) {
            // With an axis up to 40, a value of 20 gives a height of 110 and a top edge at y =
            // 144. For a year of days barWidth - 1 falls below zero, and the minimum in Rect keeps
            // the columns one unit wide.
            double h = static_cast<double>(c.value) / axisMax * plotHeight;
            svg +=
                Rect(c.x, top + plotHeight - h, barWidth - 1, h, c.colour, d.Day + ": " + c.what);
        }
        if (i % every == 0)
            svg += Text(mid, top + plotHeight + 18, ShortDay(d.Day), "middle");
    }
    svg += Text(left + plotWidth, top + plotHeight + 36,
                days.front().Day + " to " + days.back().Day + " (UTC)", "end", "fill=\"#777\"");
    return svg + "</svg>\n";
}

// One row of BarChart. Value and Whole share one scale, and Text is both the visible end label
// and, after the name, the tooltip.
struct Bar {
    std::string Label;
    double Value = 0;  // the strong bar
    double Whole = 0;  // a pale bar behind it, 0 for none
    std::string Text;  // what the bar's end says
};

// Horizontal bars, one row a label, on a scale from 0 to the largest value (or to 1 for
// shares, with grid lines at the quarters).
std::string BarChart(const std::vector<Bar>& bars, const char* colour, const std::string& label,
                     const std::vector<std::pair<const char*, std::string>>& legend = {},
                     bool share = false) {
    if (bars.empty())
        return "<p class=\"none\">No events yet.</p>\n";
    // The label column is sized to the longest name, between 4 and 26 bytes, so short names leave
    // more room for the bars. At 26 it is 203.2 units wide, and 466.8 remain for the bars beside
    // the 190 kept for the end text.
    size_t longest = 4;
    for (auto& b : bars)
        longest = std::max(longest, b.Label.size());
    const size_t labelChars = std::min<size_t>(longest, 26);
    const double labelWidth = 16 + 7.2 * static_cast<double>(labelChars);
    const double textWidth = 190, rowHeight = 24, barHeight = 16;
    // The taller top margin holds the line of text at y = 16, either the legend or the percent
    // marks. Both use that same line, so a chart should have one or the other.
    const double top = legend.empty() && !share ? 4 : 28;
    const double barArea = CHART_WIDTH - labelWidth - textWidth;
    // For shares the scale starts at 1, so a lone bar of 0.5 ends at the 50 % line rather than
    // filling the area. Otherwise the largest Value or Whole fills it.
    double max = share ? 1.0 : 0.0;
    for (auto& b : bars)
        max = std::max({max, b.Value, b.Whole});
    // All values are zero; the scale becomes 1 so that the divisions below give empty bars.
    if (max <= 0)
        max = 1;
    const int height = static_cast<int>(top + rowHeight * static_cast<double>(bars.size()) + 6);
    std::string svg = SvgOpen(height, label);
    if (!legend.empty())
        svg += Legend(labelWidth, 16, legend);
    if (share)
        for (int q = 0; q <= 4; ++q) {
            double x = labelWidth + barArea * q / 4;
            svg += "<line x1=\"" + Int(x) + "\" x2=\"" + Int(x) + "\" y1=\"" + Int(top - 6) +
                   "\" y2=\"" + std::to_string(height - 4) + "\" stroke=\"" + GRID + "\"/>\n";
            svg += Text(x, 16, std::to_string(q * 25) + " %", "middle", "fill=\"#777\"");
        }
    for (size_t row = 0; row < bars.size(); ++row) {
        const Bar& b = bars[row];
        double y = top + rowHeight * static_cast<double>(row);
        svg += Text(labelWidth - 8, y + barHeight - 3, Fit(b.Label, labelChars), "end");
        // SVG paints in document order, so the pale bar must come before the strong one that lies
        // over its left part. With 10 opened and 4 finished, the strong bar covers two fifths of
        // the pale one.
        if (b.Whole > 0)
            svg += Rect(labelWidth, y, b.Whole / max * barArea, barHeight, PALE_BLUE,
                        b.Label + ": " + b.Text);
        double width = b.Value / max * barArea;
        svg += Rect(labelWidth, y, width, barHeight, colour, b.Label + ": " + b.Text);
        // The end text starts after the longer of the two bars, so neither runs under it.
        svg += Text(labelWidth + std::max(width, b.Whole / max * barArea) + 6, y + barHeight - 3,
                    b.Text);
    }
    return svg + "</svg>\n";
}

// Whichever the database, the numbers and names of these queries come back as text.
int64_t Number(std::string_view text) {
    // When from_chars finds no number, or one too large, it leaves n alone, so empty or unreadable
    // text counts as 0.
    int64_t n = 0;
    std::from_chars(text.data(), text.data() + text.size(), n);
    return n;
}

// Exactly these two names: the row callbacks in Read test for the first and take any other row as
// the second, so a name added here would be counted as a finish.
constexpr const char* STORY_EVENTS = "name IN ('gw_start_story', 'gw_end_story')";

}  // namespace

// Fills the members in several queries and stops at the first that fails, leaving the rest
// unfilled. Installs and days are counted by adding to what is there, so it expects a Report that
// has not been read into before.
Base::Status Report::Read(EventStore& store) {
    using Columns = EventStore::Columns;
    if (auto read = store.Query("SELECT count(*) FROM events",
                                [&](const Columns& row) { m_events = Number(row[0]); });
        !read)
        return read;

    // One row per install, session, build and version, in install order. The ORDER BY repeats
    // the whole GROUP BY so that SQLite reads it in the order of the index that covers it;
    // ordered by install alone, it sorts the grouped rows once more. The first day of each install
    // and session, and what each install used, counted once per install.
    std::unordered_map<std::string, std::string> sessionDays;
    std::string install, installDay;
    std::set<std::string> builds, versions;
    // Books the install whose rows have just ended. The sets hold each build and version once,
    // however many rows named them, so an install adds one to each. The empty name stands for "no
    // install yet" and makes the call before the first row do nothing.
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
        // Works only because the rows come ordered by install: a changed name means the previous
        // install is complete. Values are copied into strings, as the views in row need not
        // outlive the callback.
        if (row[0] != install) {
            endInstall();
            install = row[0];
            installDay = row[4];
        } else if (row[4] < installDay) {
            installDay = row[4];
        }
        // A session that spans two versions has two rows, for example with first days 2024-05-02
        // and 2024-05-01. The earlier one is kept; days written as YYYY-MM-DD compare as text in
        // date order.
        auto [day, made] = sessionDays.try_emplace(std::string(row[1]), row[4]);
        if (!made && row[4] < day->second)
            day->second = row[4];
        builds.emplace(row[2]);
        versions.emplace(row[3]);
    };
    if (auto read = store.Query(
            "SELECT install, session, content_build, app_version, " + store.DayOf("min(time)") +
                " FROM events GROUP BY install, session, content_build, "
                "app_version ORDER BY install, session, content_build, app_version",
            envelope);
        !read)
        return read;
    // No further row follows the last install to close it, so it is booked here.
    endInstall();
    m_sessions = static_cast<int64_t>(sessionDays.size());
    for (auto& [session, day] : sessionDays)
        ++m_days[day].Sessions;

    // Makes the row callback for one map. Each group arrives as up to two rows, one an event name;
    // the first creates the entry and the other fills in its remaining half. If one is missing,
    // its figures stay 0.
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
    // The same query runs once by story and once by language, each time into its own map. The
    // event count takes repeats, while DISTINCT counts an install once per group.
    for (auto [column, groups] : {std::pair{"story", &m_stories}, {"language", &m_languages}})
        if (auto read = store.Query(std::string("SELECT ") + column +
                                        ", name, count(*), count(DISTINCT install) FROM events "
                                        "WHERE " +
                                        STORY_EVENTS + " GROUP BY " + column + ", name",
                                    storyFigures(*groups));
            !read)
            return read;
    // Asked separately because the per-story figures cannot be summed: an install that opened two
    // stories is a reader of both, but only one reader here.
    if (auto read = store.Query(std::string("SELECT name, count(DISTINCT install) FROM events "
                                            "WHERE ") +
                                    STORY_EVENTS + " GROUP BY name",
                                [&](const Columns& row) {
                                    (row[0] == "gw_start_story" ? m_readers : m_finishers) =
                                        Number(row[1]);
                                });
        !read)
        return read;
    // Grouped without the event name, so an install that both opened and finished in a language
    // counts once. One that used two languages counts under each.
    return store.Query(
        std::string("SELECT language, count(DISTINCT install) FROM events WHERE ") + STORY_EVENTS +
            " GROUP BY language",
        [&](const Columns& row) { m_languageInstalls[std::string(row[0])] = Number(row[1]); });
}

// Renders only what Read gathered. Without any figures the page is still complete, with "No events
// yet." in place of the charts.
std::string Report::Html() const {
    std::string html =
        "<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<title>Gloamwick readers</title>\n<style>\n"
        "body{font:15px/1.45 'DejaVu Sans',Verdana,system-ui,sans-serif;margin:0;color:#222;"
        "background:#f4f5f7}\n"
        "main{max-width:60em;margin:0 auto;padding:1.5em 2em 3em;background:#fff}\n"
        "h1{font-size:1.7em;margin:.2em 0 0}.period{color:#666;margin:.2em 0 1.2em}\n"
        "h2{font-size:1.15em;margin:2.2em 0 .2em;padding-bottom:.2em;border-bottom:2px solid "
        "#e2e2e2}\n.note{color:#666;font-size:.88em;margin:.2em 0 .6em}\n"
        ".totals{display:flex;flex-wrap:wrap;gap:1em}\n"
        ".totals div{flex:1 1 8em;background:#f0f4fa;border-radius:6px;padding:.6em .9em;"
        "font-size:.9em;color:#555}\n"
        ".totals b{display:block;font-size:2em;color:#1a365d}\n"
        ".chart{display:block;width:100%;height:auto}\n"
        "table{border-collapse:collapse;margin-top:.8em;font-size:.92em}\n"
        "td,th{padding:.25em .9em;text-align:right;border-bottom:1px solid #eee}\n"
        "th{color:#555;font-weight:600}\n"
        "td:first-child,th:first-child{text-align:left}.none{color:#777}\n"
        "</style></head><body><main>\n<h1>Gloamwick readers</h1>\n";
    // The map is sorted by its YYYY-MM-DD keys, so its first and last entries are the earliest and
    // latest day.
    if (!m_days.empty())
        html += "<p class=\"period\">Usage events from " + m_days.begin()->first + " to " +
                m_days.rbegin()->first + " (UTC)</p>\n";
    html += "<div class=\"totals\"><div><b>" + Count(m_installs) + "</b>installs</div><div><b>" +
            Count(m_sessions) + "</b>sessions</div><div><b>" + Count(m_events) +
            "</b>events</div><div><b>" + Percent(m_finishers, m_readers) +
            "</b>of readers finished a case</div></div>\n";

    html +=
        "<h2>New installs and sessions per day</h2>\n"
        "<p class=\"note\">An install counts on the day it was first seen; a session on the "
        "day it began.</p>\n";
    // Days come in date order from the map. A day on which no install or session was first seen
    // has no entry, and so no slot in the chart.
    std::vector<DayColumn> days;
    for (auto& [day, figures] : m_days)
        days.push_back({day, figures.NewInstalls, figures.Sessions});
    html += DayChart(days);

    // Returns two pieces of HTML for one grouping: the chart of counts with its table, and the
    // chart of shares. Both follow the same order, so their rows can be compared. The order holds
    // pointers into groups, which therefore must not change while it is in use.
    auto storyCharts = [&](const std::map<std::string, StoryFigures>& groups, const char* what) {
        std::vector<std::pair<std::string, const StoryFigures*>> order;
        for (auto& [label, figures] : groups)
            order.push_back({label.empty() ? "(none)" : label, &figures});
        // Most opened first. The sort is stable, so groups opened equally often keep the
        // alphabetical order of the map.
        std::stable_sort(order.begin(), order.end(),
                         [](auto& a, auto& b) { return a.second->Opened > b.second->Opened; });
        std::vector<Bar> counts, share;
        std::string table = "<table><tr><th>" + std::string(what) +
                            "</th><th>opened</th><th>finished</th><th>readers</th><th>finished "
                            "by</th><th>share</th></tr>\n";
        for (auto& [label, f] : order) {
            counts.push_back({label, static_cast<double>(f->Finished),
                              static_cast<double>(f->Opened),
                              Count(f->Opened) + " opened, " + Count(f->Finished) + " finished"});
            // The share is of installs, not of openings: 3 finishers among 4 readers give a bar of
            // 0.75 and "75 %", however often each opened the story. Without readers the bar is 0
            // and the text a dash.
            share.push_back({label,
                             f->Readers == 0 ? 0.0
                                             : static_cast<double>(f->Finishers) /
                                                   static_cast<double>(f->Readers),
                             0, Percent(f->Finishers, f->Readers)});
            table += "<tr><td>" + Escape(label) + "</td><td>" + Count(f->Opened) + "</td><td>" +
                     Count(f->Finished) + "</td><td>" + Count(f->Readers) + "</td><td>" +
                     Count(f->Finishers) + "</td><td>" + Percent(f->Finishers, f->Readers) +
                     "</td></tr>\n";
        }
        return std::make_pair(BarChart(counts, BLUE, std::string("opened and finished per ") + what,
                                       {{PALE_BLUE, "opened"}, {BLUE, "finished"}}) +
                                  table + "</table>\n",
                              BarChart(share, GREEN, "share of readers who finish", {}, true));
    };
    auto [perStory, storyShare] = storyCharts(m_stories, "story");
    html +=
        "<h2>Stories opened and finished</h2>\n"
        "<p class=\"note\">Times each case was opened and finished; readers are the installs "
        "that opened it.</p>\n" +
        perStory;
    html +=
        "<h2>Share of readers who finish the case</h2>\n"
        "<p class=\"note\">Installs that finished the case, of those that opened it.</p>\n" +
        storyShare;
    html += "<h2>Stories opened and finished per language</h2>\n" +
            storyCharts(m_languages, "language").first;
    // One bar per group, with a text such as "3 installs, 25 %" for 3 of 12. An install can be in
    // several groups, so the percentages may add up to more than 100. The whole differs by caller:
    // readers for languages, all installs for builds and versions.
    auto byInstalls = [](const std::map<std::string, int64_t>& groups, int64_t whole,
                         const std::string& prefix) {
        std::vector<Bar> bars;
        for (auto& [label, installs] : groups)
            bars.push_back(
                {prefix + label, static_cast<double>(installs), 0,
                 Counted(installs, "install", "installs") + ", " + Percent(installs, whole)});
        std::stable_sort(bars.begin(), bars.end(),
                         [](const Bar& a, const Bar& b) { return a.Value > b.Value; });
        return bars;
    };
    html +=
        "<h2>Languages chosen</h2>\n<p class=\"note\">Installs that read in each language, of "
        "all that opened a story.</p>\n" +
        BarChart(byInstalls(m_languageInstalls, m_readers, ""), BLUE, "languages chosen");
    html +=
        "<h2>Content builds in use</h2>\n<p class=\"note\">Installs that sent events from "
        "each build, of all installs.</p>\n" +
        BarChart(byInstalls(m_builds, m_installs, "build "), ORANGE, "content builds");
    html +=
        "<h2>App versions in use</h2>\n<p class=\"note\">Installs that sent events from "
        "each version, of all installs.</p>\n" +
        BarChart(byInstalls(m_versions, m_installs, ""), ORANGE, "app versions");
    return html + "</main></body></html>\n";
}

// Reads before it touches the disk, so a failed query leaves the output directory as it was. The
// error_code overload turns a directory that cannot be made into a returned failure instead of an
// exception.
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
