#pragma once

#include <filesystem>
#include <ostream>
#include <string>

#include "base/Result.h"
#include "proto/Stories.pb.h"

namespace GW::GwPack {

// Opens a package the way the app does (ZIP entry "data", then the message decoder) and prints it.
class PackageInspector {
public:
    static Base::Result<GW::Proto::Gloamwick> Load(const std::filesystem::path& path);
    // Every field in field-number order (the order of the bytes), defaults included; map entries by
    // key.
    static void PrintText(const GW::Proto::Gloamwick& message, std::ostream& out);
    // Protobuf's JSON mapping with the schema's field names and every field.
    static Base::Status PrintJson(const GW::Proto::Gloamwick& message, std::ostream& out);
};

}  // namespace GW::GwPack
