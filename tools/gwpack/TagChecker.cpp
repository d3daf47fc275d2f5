#include "tools/gwpack/TagChecker.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace GW::GwPack {
namespace {

// Mirrors the app's expander step by step (split at ':' dropping empty pieces, re-scan of the
// inserted text), so that lint flags exactly what the screen would show.
std::vector<std::string> SplitPieces(std::string_view content) {
    std::vector<std::string> pieces;
    size_t start = 0;
    while (start <= content.size()) {
        size_t colon = content.find(':', start);
        if (colon == std::string_view::npos)
            colon = content.size();
        if (colon > start)
            pieces.emplace_back(content.substr(start, colon - start));
        start = colon + 1;
    }
    return pieces;
}

constexpr std::array<std::string_view, 5> ICON_NAMES = {"how", "weapon", "where", "who", "why"};

}  // namespace

std::vector<TagChecker::Finding> TagChecker::Check(const std::string& original) {
    std::vector<Finding> findings;
    std::string text = original;
    size_t scan = 0;
    // Every step either moves the scan past a tag or replaces one tag; an error text holds at most
    // the tag's own characters, so the loop ends. The cap only guards against a mistake here.
    for (int steps = 0; steps < 100000; ++steps) {
        size_t open = text.find("[[", scan);
        if (open == std::string::npos)
            break;
        size_t close = text.find("]]", open);
        if (close == std::string::npos) {
            findings.push_back(
                {open, static_cast<int>(std::count(text.begin(), text.begin() + open, '\n')), false,
                 "unclosed \"[[\": the rest of the text is shown as written"});
            break;
        }
        std::string content = text.substr(open + 2, close - open - 2);
        auto pieces = SplitPieces(content);
        int lineOffset = static_cast<int>(std::count(text.begin(), text.begin() + open, '\n'));
        if (pieces.size() != 2) {
            findings.push_back(
                {open, lineOffset, false,
                 "tag \"[[" + content +
                     "]]\" is not of the form [[class:name]] and is shown as written"});
            scan = close + 2;
            continue;
        }
        std::string replacement;
        if (pieces[0] != "i") {
            replacement = "ERROR_UNKNOWN_TAG_CLASS for tag " + pieces[0] + ":" + pieces[1];
            findings.push_back({open, lineOffset, true,
                                "tag \"[[" + content + "]]\" has the unknown class \"" + pieces[0] +
                                    "\" (only \"i\" exists); the app shows \"" + replacement +
                                    "\""});
        } else if (std::find(ICON_NAMES.begin(), ICON_NAMES.end(), pieces[1]) == ICON_NAMES.end()) {
            replacement = "ERROR_UNKNOWN_ICON_NAME i:" + pieces[1];
            findings.push_back(
                {open, lineOffset, true,
                 "tag \"[[" + content + "]]\" names the unknown icon \"" + pieces[1] +
                     "\" (who, why, where, how, weapon); the app shows \"" + replacement + "\""});
        } else {
            replacement = "<sprite=\"TicketIcons\" name=\"Icon\">";
        }
        text.replace(open, close - open + 2, replacement);
        scan = open;
        // The icon markup never holds "[[", but an error text may; skipping the markup itself keeps
        // the loop short without changing what is found.
        if (replacement.front() == '<')
            scan = open + replacement.size();
    }
    return findings;
}

}  // namespace GW::GwPack
