#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "base/Result.h"

namespace GW::GwPack {

// `gwpack new NAME`: a story file with every field to fill in, which lints as written.
class StorySkeleton {
public:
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
