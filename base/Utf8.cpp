/*
 * Decodes UTF-8 strictly, one code point at a time. ToValidText and IsValid both walk the bytes
 * with NextCodePoint, so they agree on what is invalid, and since it consumes at least one byte
 * per call, their loops end.
 */
#include "base/Utf8.h"

namespace Engine::Utf8 {

// pos must be below text.size(), as the lead byte is read unchecked.
std::optional<char32_t> NextCodePoint(std::string_view text, size_t& pos) {
    const auto lead = static_cast<unsigned char>(text[pos++]);
    if (lead < 0x80)
        return lead;
    int trailing = 0;
    // Bounds of the first trailing byte: E0 and F0 raise the low one against overlong forms, ED
    // lowers the high one against surrogates, F4 against values above U+10FFFF.
    unsigned char low = 0x80, high = 0xBF;
    char32_t value = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        trailing = 1;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        trailing = 2;
        value = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        trailing = 3;
        value = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return std::nullopt;
    }
    for (int i = 0; i < trailing; ++i) {
        if (pos >= text.size())
            return std::nullopt;
        // A rejected byte is not consumed: E2 82 41 gives one U+FFFD, then 'A'.
        const auto next = static_cast<unsigned char>(text[pos]);
        if (next < low || next > high)
            return std::nullopt;
        low = 0x80;
        high = 0xBF;
        value = (value << 6) | (next & 0x3F);
        ++pos;
    }
    return value;
}

std::string ToValidText(std::string_view bytes) {
    std::string result;
    result.reserve(bytes.size());
    size_t pos = 0;
    while (pos < bytes.size()) {
        const size_t start = pos;
        if (NextCodePoint(bytes, pos))
            result.append(bytes.substr(start, pos - start));
        else
            result.append("\xEF\xBF\xBD");
    }
    return result;
}

bool IsValid(std::string_view bytes) {
    size_t pos = 0;
    while (pos < bytes.size())
        if (!NextCodePoint(bytes, pos))
            return false;
    return true;
}

}  // namespace Engine::Utf8
