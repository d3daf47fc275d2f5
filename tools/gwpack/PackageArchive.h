#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace GW::GwPack {

// The ZIP side of a package: one entry "data" holding the serialized message.
class PackageArchive {
public:
    // Writes a fresh archive at path (replacing any file there) with the entry "data".
    static bool Write(const std::filesystem::path& path, const std::string& data,
                      std::string& error);
    // Takes the entry "data" out of a package's bytes the way the app does; on failure returns
    // nothing and puts the reason into error.
    static std::optional<std::string> ReadData(const std::string& packageBytes, std::string& error);
};

}  // namespace GW::GwPack
