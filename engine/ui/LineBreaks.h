#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace Engine {

// Where a line may break inside UTF-8 text written without spaces between words (Thai), found
// with ICU's dictionary-based line breaking: byte offsets, each the start of the piece after a
// break, in increasing order. Empty when the text has none or ICU cannot help.
std::vector<size_t> DictionaryLineBreaks(std::string_view utf8);

}  // namespace Engine
