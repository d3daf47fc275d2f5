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

// A colon-free piece of the last replacement that is still to be scanned. Dropping its front only
// moves an offset, so taking the tail of a long piece costs nothing.
class Piece {
public:
    std::string_view View() const { return std::string_view(m_text).substr(m_begin); }
    bool Empty() const { return m_begin == m_text.size(); }
    char Back() const { return m_text.back(); }
    void DropFront(size_t count) { m_begin += count; }
    void DropBack() { m_text.pop_back(); }
    void Append(std::string_view more) { m_text.append(more); }
    void Assign(std::string_view text) {
        m_text.assign(text);
        m_begin = 0;
    }
    void Clear() {
        m_text.clear();
        m_begin = 0;
    }

private:
    std::string m_text;
    size_t m_begin = 0;
};

std::string_view FindIcon(std::string_view iconName) {
    for (const auto& [name, markup] : ICONS)
        if (iconName == name)
            return markup;
    return {};
}

constexpr std::string_view UNKNOWN_CLASS_PREFIX = "ERROR_UNKNOWN_TAG_CLASS for tag ";
constexpr std::string_view UNKNOWN_ICON_PREFIX = "ERROR_UNKNOWN_ICON_NAME i:";

}  // namespace

const TextPreprocessor::TagCallback& TextPreprocessor::DefaultTagHandler() {
    static const TagCallback handler = [](const std::string& tagclass,
                                          const std::string& tagContent) -> std::string {
        if (tagclass == TAG_CLASS_ICON)
            return ProcessIconTag(tagContent);
        return std::string(UNKNOWN_CLASS_PREFIX) + tagclass + ":" + tagContent;
    };
    return handler;
}

// The same result as ProcessTags run to its end, in one pass. A replacement is scanned again, but
// only its error texts can hold a tag, and those are the fixed prefix followed by the tag's own
// pieces. So the unfinished text is always "head" followed by an unread suffix of the input,
// where head is those pieces: first ":" second (unknown class), second alone (unknown icon), or
// nothing. The pieces hold no "]]" (they came from before the first one), so a tag opened in head
// closes at the seam to the input or in the input; every input byte is copied into a piece at
// most once and every piece byte is scanned once on its way out, however deep the nesting.
std::string TextPreprocessor::Preprocess(std::string text) {
    const std::string_view input = text;
    std::string out;
    out.reserve(text.size());
    Piece first;
    Piece second;
    bool colon = false;  // head is first ":" second; without it, first is empty
    size_t read = 0;     // the unread input starts here
    auto emitHead = [&] {
        out += first.View();
        if (colon)
            out += ':';
        out += second.View();
        first.Clear();
        second.Clear();
        colon = false;
    };

    for (;;) {
        // The first "[[": in a piece, across the seam of second and the input, or in the input.
        enum class At { First, Second, Seam, Input } at = At::Input;
        size_t open = first.View().find(TAG_OPEN);
        if (open != std::string_view::npos) {
            at = At::First;
        } else if (open = second.View().find(TAG_OPEN); open != std::string_view::npos) {
            at = At::Second;
        } else if (!second.Empty() && second.Back() == '[' && read < input.size() &&
                   input[read] == '[') {
            at = At::Seam;
            open = second.View().size() - 1;
        } else {
            open = input.find(TAG_OPEN, read);
            if (open == std::string_view::npos)
                break;
        }

        // The first "]]" after it; a closing bracket ending second may pair with the input's.
        bool closeAtSeam = false;
        size_t close = std::string_view::npos;
        if (at != At::Input && !second.Empty() && second.Back() == ']' && read < input.size() &&
            input[read] == ']') {
            closeAtSeam = true;
        } else {
            close = input.find(TAG_CLOSE, at == At::Input ? open + TAG_OPEN.size() : read);
            if (close == std::string_view::npos)
                break;
        }
        const size_t after = closeAtSeam ? read + 1 : close + TAG_CLOSE.size();
        // What the content takes from the input: all of it for a tag opened there.
        const size_t inputBegin = at == At::Input  ? open + TAG_OPEN.size()
                                  : at == At::Seam ? read + 1
                                                   : read;
        const std::string_view fromInput =
            closeAtSeam ? std::string_view() : input.substr(inputBegin, close - inputBegin);

        // The content is [x ":"] y fromInput, with x and y the parts of the pieces after the
        // opening; y runs on into the input's text up to its first colon.
        size_t xSize = 0;
        size_t ySize = 0;
        if (at == At::First) {
            xSize = first.View().size() - open - TAG_OPEN.size();
            ySize = second.View().size();
        } else if (at == At::Second) {
            ySize = second.View().size() - open - TAG_OPEN.size();
        }
        if (closeAtSeam)
            --ySize;
        // fromInput splits at its colons into a first run, which joins y, and later runs.
        const char separator = TAG_CLASS_NAME_SEPARATOR.front();
        size_t colonAt = fromInput.find(separator);
        const std::string_view firstRun = fromInput.substr(0, colonAt);
        std::array<std::string_view, 2> later;
        size_t laterCount = 0;
        while (colonAt != std::string_view::npos && laterCount <= later.size()) {
            const size_t begin = colonAt + 1;
            colonAt = fromInput.find(separator, begin);
            std::string_view run = fromInput.substr(begin, colonAt - begin);
            if (run.empty())
                continue;
            if (laterCount < later.size())
                later[laterCount] = run;
            ++laterCount;
        }
        const size_t pieceCount = (xSize > 0) + (ySize + firstRun.size() > 0) + laterCount;

        if (pieceCount != 2) {
            // Left as written; scanning goes on after its "]]".
            emitHead();
            out += input.substr(read, after - read);
            read = after;
            continue;
        }

        // Everything before the opening is final.
        if (at == At::Input) {
            emitHead();
            out += input.substr(read, open - read);
        } else if (at == At::First) {
            out += first.View().substr(0, open);
            first.DropFront(open + TAG_OPEN.size());
        } else {
            out += first.View();
            if (colon)
                out += ':';
            out += second.View().substr(0, open);
            first.Clear();
        }
        if (at == At::Second)
            second.DropFront(open + TAG_OPEN.size());
        else if (at != At::First)
            second.Clear();
        if (closeAtSeam)
            second.DropBack();
        second.Append(firstRun);
        read = after;

        // The two non-empty pieces of x, y + firstRun and the later runs, in order, become first
        // and second.
        if (first.Empty()) {
            if (second.Empty()) {
                first.Assign(later[0]);
                second.Assign(later[1]);
            } else {
                std::swap(first, second);
                second.Assign(later[0]);
            }
        } else if (second.Empty()) {
            second.Assign(later[0]);
        }

        if (first.View() != TAG_CLASS_ICON) {
            out += UNKNOWN_CLASS_PREFIX;
            colon = true;
        } else if (std::string_view icon = FindIcon(second.View()); !icon.empty()) {
            out += icon;
            first.Clear();
            second.Clear();
            colon = false;
        } else {
            out += UNKNOWN_ICON_PREFIX;
            first.Clear();
            colon = false;
        }
    }
    emitHead();
    out += input.substr(read);
    return out;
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
    std::string_view markup = FindIcon(iconName);
    return markup.empty() ? std::string(UNKNOWN_ICON_PREFIX) + iconName : std::string(markup);
}

}  // namespace GW
