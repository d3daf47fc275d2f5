#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/Result.h"

namespace GW {

// The stored record of played stories: the ids in the order they were first recorded.
struct PlayedStories {
    std::vector<std::string> Ids;

    bool Contains(std::string_view id) const;
    // Compact JSON, {"Ids":["a","b"]}.
    std::string ToJson() const;
    // Fails when the text is not a JSON object whose "Ids" (if present) is a list of strings.
    static Base::Result<PlayedStories> FromJson(std::string_view text);
};

}  // namespace GW
