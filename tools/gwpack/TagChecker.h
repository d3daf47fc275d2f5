#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace GW::GwPack {

// Runs a case text through the same tag expansion the story screen uses and reports what the
// reader would see as a mistake: the error texts of unknown tags, and tags left verbatim.
class TagChecker {
public:
    struct Finding {
        size_t Offset =
            0;  // index into the text where the tag starts (in the text as expanded so far)
        int LineOffset = 0;  // line breaks before the tag
        bool IsError = true;
        std::string Message;
    };

    static std::vector<Finding> Check(const std::string& text);
};

}  // namespace GW::GwPack
