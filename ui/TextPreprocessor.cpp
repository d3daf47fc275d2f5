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

// The unfinished end of the text while Preprocess runs: a replacement that still has to be
// scanned, followed by the unread input. Scanning always starts at its front, so everything
// before it is final and has gone to the output. Positions are counted from the front.
class Tail {
public:
    explicit Tail(std::string_view input) : m_rest(input) {}

    size_t Size() const { return m_pending.size() + m_rest.size(); }

    // The first occurrence of pattern at or after from, also across the pending/input seam.
    size_t Find(std::string_view pattern, size_t from) const {
        const size_t pendingSize = m_pending.size();
        if (from < pendingSize) {
            size_t hit = m_pending.find(pattern, from);
            if (hit != std::string::npos)
                return hit;
            size_t first =
                pendingSize >= pattern.size() - 1 ? pendingSize - (pattern.size() - 1) : 0;
            for (size_t start = std::max(first, from); start < pendingSize; ++start)
                if (MatchesAt(pattern, start))
                    return start;
        }
        size_t hit = m_rest.find(pattern, from > pendingSize ? from - pendingSize : 0);
        return hit == std::string_view::npos ? std::string::npos : hit + pendingSize;
    }

    // The stretch [begin, end); scratch holds it only when it crosses the seam.
    std::string_view View(size_t begin, size_t end, std::string& scratch) const {
        const size_t pendingSize = m_pending.size();
        if (end <= pendingSize)
            return std::string_view(m_pending).substr(begin, end - begin);
        if (begin >= pendingSize)
            return m_rest.substr(begin - pendingSize, end - begin);
        scratch.clear();
        AppendTo(scratch, begin, end);
        return scratch;
    }

    void AppendTo(std::string& out, size_t begin, size_t end) const {
        const size_t pendingSize = m_pending.size();
        if (begin < pendingSize) {
            out.append(m_pending, begin, std::min(end, pendingSize) - begin);
            begin = pendingSize;
        }
        if (end > begin)
            out.append(m_rest.substr(begin - pendingSize, end - begin));
    }

    void Drop(size_t count) {
        if (count <= m_pending.size()) {
            m_pending.erase(0, count);
        } else {
            m_rest.remove_prefix(count - m_pending.size());
            m_pending.clear();
        }
    }

    // Drops the first count characters and puts replacement in front.
    void Replace(size_t count, std::string replacement) {
        if (count < m_pending.size()) {
            replacement.append(m_pending, count);
        } else {
            m_rest.remove_prefix(count - m_pending.size());
        }
        m_pending = std::move(replacement);
    }

private:
    bool MatchesAt(std::string_view pattern, size_t start) const {
        if (start + pattern.size() > Size())
            return false;
        for (size_t i = 0; i < pattern.size(); ++i)
            if (At(start + i) != pattern[i])
                return false;
        return true;
    }

    char At(size_t index) const {
        return index < m_pending.size() ? m_pending[index] : m_rest[index - m_pending.size()];
    }

    std::string m_pending;
    std::string_view m_rest;
};

}  // namespace

const TextPreprocessor::TagCallback& TextPreprocessor::DefaultTagHandler() {
    static const TagCallback handler = [](const std::string& tagclass,
                                          const std::string& tagContent) -> std::string {
        if (tagclass == TAG_CLASS_ICON)
            return ProcessIconTag(tagContent);
        return "ERROR_UNKNOWN_TAG_CLASS for tag " + tagclass + ":" + tagContent;
    };
    return handler;
}

// The same steps as ProcessTags, but a finished stretch moves to the output once instead of the
// whole text being rewritten for every tag.
std::string TextPreprocessor::Preprocess(std::string text) {
    const TagCallback& handler = DefaultTagHandler();
    std::string out;
    out.reserve(text.size());
    Tail tail(text);
    std::string scratch;
    for (;;) {
        size_t open = tail.Find(TAG_OPEN, 0);
        if (open == std::string::npos)
            break;
        size_t close = tail.Find(TAG_CLOSE, open);
        if (close == std::string::npos)
            break;
        std::vector<std::string> pieces = SplitNonEmpty(
            tail.View(open + TAG_OPEN.size(), close, scratch), TAG_CLASS_NAME_SEPARATOR);
        size_t tagEnd = close + TAG_CLOSE.size();
        tail.AppendTo(out, 0, pieces.size() == 2 ? open : tagEnd);
        if (pieces.size() == 2) {
            // The replacement is scanned again, together with what follows it.
            tail.Replace(tagEnd, handler(pieces[0], pieces[1]));
        } else {
            tail.Drop(tagEnd);
        }
    }
    tail.AppendTo(out, 0, tail.Size());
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
    for (const auto& [name, markup] : ICONS)
        if (iconName == name)
            return std::string(markup);
    return "ERROR_UNKNOWN_ICON_NAME i:" + iconName;
}

}  // namespace GW
