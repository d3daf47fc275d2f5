#pragma once

#include <filesystem>
#include <string>

#include "base/Result.h"

namespace GW::GwPack {

// The ZIP side of a package: one entry "data" holding the serialized message.
class PackageArchive {
public:
    // Writes a fresh archive at path (replacing any file there) with the entry "data".
    static Base::Status Write(const std::filesystem::path& path, const std::string& data);
    // Takes the entry "data" out of a package's bytes the way the app does.
    static Base::Result<std::string> ReadData(const std::string& packageBytes);
};

}  // namespace GW::GwPack
