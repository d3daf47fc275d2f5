#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Engine::Utf8 {

// Decodes the code point at pos and moves pos past it. An invalid sequence (overlong, surrogate,
// above U+10FFFF, cut short) yields nullopt and moves pos past its maximal valid prefix, so each
// invalid sequence counts once, as a text decoder's U+FFFD would.
std::optional<char32_t> NextCodePoint(std::string_view text, size_t& pos);

// The bytes as UTF-8 text with every invalid sequence replaced by U+FFFD; a byte-order mark stays.
std::string ToValidText(std::string_view bytes);

// Whether the bytes are well-formed UTF-8 throughout.
bool IsValid(std::string_view bytes);

}  // namespace Engine::Utf8
