/*
 * Turns marked-up text into a flat list of spans: text runs with style and colour, line breaks and
 * sprites. Parse gathers plain characters in a pending run and closes it whenever a recognised tag
 * or line break arrives, so each run has one look. Anything that is not a complete, known tag
 * stays in the text as typed. PlainText goes through the same parser, so both agree on what is
 * markup.
 */
#include "engine/ui/RichText.h"

#include <cctype>

#include "engine/render/TextEngine.h"

namespace Engine {

namespace {

// Compares byte by byte. The casts are needed because tolower is undefined for negative char
// values, which UTF-8 bytes can be.
bool IEquals(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool ParseHexColor(std::string_view v, Color& out) {
    // The length check keeps a lone quote from counting as both the opening and the closing one.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    if (v.empty() || v[0] != '#' || (v.size() != 7 && v.size() != 9))
        return false;
    uint32_t n = 0;
    for (char c : v.substr(1)) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
        n = n * 16 + static_cast<uint32_t>(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10);
    }
    // Six digits give an opaque-style RGB value, eight add alpha at the end: "#FF800080" becomes
    // 255, 128, 0 with alpha 128. out is left untouched when parsing fails.
    out = v.size() == 7 ? Color::Rgb(n) : Color{uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)};
    return true;
}

// A quoted (or bare) value at the front of s; advances s past it.
bool TakeValue(std::string_view& s, std::string& out) {
    if (s.empty())
        return false;
    if (s.front() == '"' || s.front() == '\'') {
        size_t end = s.find(s.front(), 1);
        if (end == std::string_view::npos)
            return false;
        out = std::string(s.substr(1, end - 1));
        s.remove_prefix(end + 1);
        return true;
    }
    size_t end = 0;
    while (end < s.size() && s[end] != ' ' && s[end] != '>')
        ++end;
    out = std::string(s.substr(0, end));
    s.remove_prefix(end);
    return !out.empty();
}

void SkipSpaces(std::string_view& s) {
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
}

// The inside of <sprite="Set" name="Name">, after "sprite".
bool ParseSprite(std::string_view body, Sprite& out) {
    std::string set, name;
    if (body.empty() || body.front() != '=')
        return false;
    body.remove_prefix(1);
    if (!TakeValue(body, set))
        return false;
    SkipSpaces(body);
    if (body.size() < 5 || !IEquals(body.substr(0, 5), "name="))
        return false;
    body.remove_prefix(5);
    if (!TakeValue(body, name))
        return false;
    SkipSpaces(body);
    // Leftover text or an empty name rejects the whole tag, which Parse then shows as typed.
    if (!body.empty() || set.empty() || name.empty())
        return false;
    out = Sprite::FromSet(set, name);
    return true;
}

}  // namespace

std::vector<RichTextSpan> RichText::Parse(std::string_view text) {
    std::vector<RichTextSpan> spans;
    // Counters rather than flags, so nesting works: in "<b><b>x</b>y</b>" the y is still bold.
    // Colours use a stack for the same reason, and the innermost one applies.
    int bold = 0, italic = 0;
    std::vector<Color> colors;
    std::string pending;
    auto style = [&] { return (bold > 0 ? TextEngine::STYLE_BOLD : 0) | (italic > 0 ? TextEngine::STYLE_ITALIC : 0); };
    // Stamps the pending run with the style and colour in force now, so a tag must call it before
    // changing either.
    auto flush = [&] {
        if (pending.empty())
            return;
        RichTextSpan s;
        s.Text = std::move(pending);
        s.Style = style();
        s.HasColor = !colors.empty();
        if (s.HasColor)
            s.Color = colors.back();
        spans.push_back(std::move(s));
        // A moved-from string has unspecified content, so it is emptied explicitly.
        pending.clear();
    };
    auto lineBreak = [&] {
        flush();
        RichTextSpan s;
        s.Type = RichTextSpan::Kind::LineBreak;
        spans.push_back(std::move(s));
    };

    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == '\n') {
            lineBreak();
            ++i;
            continue;
        }
        // Dropped, so "\r\n" makes one line break and not two.
        if (c == '\r') {
            ++i;
            continue;
        }
        size_t close = c == '<' ? text.find('>', i + 1) : std::string_view::npos;
        size_t nextOpen = c == '<' ? text.find('<', i + 1) : std::string_view::npos;
        // A '<' with no '>' after it, or with another '<' coming first, is an ordinary character.
        // In "a < b <i>c" the first one is kept as text and the second opens a tag.
        if (close == std::string_view::npos || (nextOpen != std::string_view::npos && nextOpen < close)) {
            pending += c;
            ++i;
            continue;
        }
        std::string_view tag = text.substr(i + 1, close - i - 1);
        bool known = true;
        Color color;
        Sprite sprite;
        if (IEquals(tag, "b")) {
            flush(), ++bold;
        } else if (IEquals(tag, "/b")) {
            flush(), bold = std::max(0, bold - 1);
        } else if (IEquals(tag, "i")) {
            flush(), ++italic;
        } else if (IEquals(tag, "/i")) {
            flush(), italic = std::max(0, italic - 1);
        } else if (IEquals(tag, "br") || IEquals(tag, "br/")) {
            lineBreak();
        } else if (IEquals(tag, "/color")) {
            flush();
            // An unmatched closing tag is swallowed without effect; popping an empty vector would
            // be undefined.
            if (!colors.empty())
                colors.pop_back();
        } else if (tag.size() > 6 && IEquals(tag.substr(0, 6), "color=") && ParseHexColor(tag.substr(6), color)) {
            flush();
            colors.push_back(color);
        } else if (tag.size() > 6 && IEquals(tag.substr(0, 6), "sprite") && ParseSprite(tag.substr(6), sprite)) {
            flush();
            RichTextSpan s;
            s.Type = RichTextSpan::Kind::Sprite;
            s.Picture = std::move(sprite);
            s.Style = style();
            spans.push_back(std::move(s));
        } else {
            known = false;
        }
        if (!known) {
            // Adds only the '<' and moves one character on, so the rest of the unknown tag is read
            // as normal text and appears unchanged.
            pending += c;
            ++i;
            continue;
        }
        i = close + 1;
    }
    flush();
    return spans;
}

std::string RichText::PlainText(std::string_view text) {
    std::string out;
    // Each sprite leaves one placeholder character, so its position in the text is not lost.
    for (auto& s : Parse(text)) {
        if (s.Type == RichTextSpan::Kind::Text)
            out += s.Text;
        else if (s.Type == RichTextSpan::Kind::LineBreak)
            out += '\n';
        else
            out += "\xEF\xBF\xBC";
    }
    return out;
}

}  // namespace Engine
