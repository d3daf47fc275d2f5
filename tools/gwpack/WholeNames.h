#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace GW::GwPack {

// Names the line breaker does not know (a Thai transliteration of a foreign name) are kept on
// one line by U+2060 WORD JOINER between their characters: a line may not break beside one, and
// the text engine draws it as nothing.
class WholeNames {
public:
    // The name with a word joiner between each two characters (user-perceived characters: a
    // base keeps its marks), but none beside white space.
    static std::string Join(std::string_view name);
    // The text with each occurrence of a name joined; a longer name wins over one it contains.
    static std::string Apply(std::string_view text, const std::vector<std::string>& names);
};

}  // namespace GW::GwPack
