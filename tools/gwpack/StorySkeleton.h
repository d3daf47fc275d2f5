#pragma once

#include <chrono>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "base/Result.h"

namespace GW::GwPack {

// `gwpack new NAME`: a story file with every field to fill in. Its texts say what goes there, and
// lint refuses each one left as written, so a skeleton is never published by mistake.
class StorySkeleton {
public:
    struct Placeholder {
        std::string_view Field;  // "authors", or one of the eight texts of a language
        std::string_view Text;
    };
    // Every text the skeleton writes in place of the author's own.
    static std::span<const Placeholder> Placeholders();
    // A random (version 4) UUID in its text form.
    static std::string FreshUuid();
    // The file's text for the editor name, id and release time (UTC, whole seconds).
    static std::string Text(const std::string& editorName, const std::string& id,
                            std::chrono::system_clock::time_point release);
    // Writes contentFolder/stories/NAME.yaml and gives its path; never replaces an existing file.
    static Base::Result<std::filesystem::path> Write(const std::filesystem::path& contentFolder,
                                                     const std::string& editorName);
};

}  // namespace GW::GwPack
