#include "ui/TextPreprocessor.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace GW {

namespace {

constexpr std::string_view TAG_OPEN = "[[";
constexpr std::string_view TAG_CLOSE = "]]";

constexpr std::array<std::pair<std::string_view, std::string_view>, 5> ICONS = {{
    {"how", R"(<sprite="TicketIcons" name="How">)"},
    {"weapon", R"(<sprite="TicketIcons" name="Weapon">)"},
    {"where", R"(<sprite="TicketIcons" name="Where">)"},
    {"who", R"(<sprite="TicketIcons" name="Who">)"},
    {"why", R"(<sprite="TicketIcons" name="Why">)"},
}};

// Splits at any of the separators and drops empty pieces, so "i::who" and ":i:who" count as two.
std::vector<std::string> SplitNonEmpty(std::string_view text, const std::vector<char>& separators) {
    std::vector<std::string> pieces;
    size_t begin = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        bool atEnd = i == text.size();
        if (!atEnd && std::find(separators.begin(), separators.end(), text[i]) == separators.end())
            continue;
        if (i > begin)
            pieces.emplace_back(text.substr(begin, i - begin));
        begin = i + 1;
    }
    return pieces;
}

}  // namespace

std::string TextPreprocessor::Preprocess(std::string text) {
    static const TagCallback defaultHandler = [](const std::string& tagclass,
                                                 const std::string& tagContent) -> std::string {
        if (tagclass == TAG_CLASS_ICON)
            return ProcessIconTag(tagContent);
        return "ERROR_UNKNOWN_TAG_CLASS for tag " + tagclass + ":" + tagContent;
    };
    size_t position = 0;
    while (ProcessTags(text, position, defaultHandler)) {
    }
    return text;
}

bool TextPreprocessor::ProcessTags(std::string& text, size_t& startIndex,
                                   const TagCallback& callback) {
    size_t open = text.find(TAG_OPEN, startIndex);
    if (open == std::string::npos)
        return false;
    // The search starts at the opening delimiter itself: "[[]]" is an empty tag, "[[]" is not.
    size_t close = text.find(TAG_CLOSE, open);
    if (close == std::string::npos)
        return false;
    std::string_view content =
        std::string_view(text).substr(open + TAG_OPEN.size(), close - open - TAG_OPEN.size());
    std::vector<std::string> pieces = SplitNonEmpty(content, TAG_CLASS_NAME_SEPARATOR);
    if (pieces.size() == 2) {
        text.erase(open, close - open + TAG_CLOSE.size());
        text.insert(open, callback(pieces[0], pieces[1]));
        // The inserted text is scanned again on the next step.
        startIndex = open;
    } else {
        startIndex = close + TAG_CLOSE.size();
    }
    return true;
}

std::string TextPreprocessor::ProcessIconTag(const std::string& iconName) {
    for (const auto& [name, markup] : ICONS)
        if (iconName == name)
            return std::string(markup);
    return "ERROR_UNKNOWN_ICON_NAME i:" + iconName;
}

}  // namespace GW
