#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "base/Result.h"
#include "proto/Stories.pb.h"
#include "tools/gwpack/ContentSources.h"

namespace GW::GwPack {

// Turns checked sources into the two packages and their info files.
class PackageBuilder {
public:
    static GW::Proto::Gloamwick ContentMessage(const ContentSources& sources);
    static GW::Proto::Gloamwick AppLocalizationMessage(const ContentSources& sources);

    // Map entries in key order, so equal messages always give equal bytes.
    static std::string SerializeDeterministic(const google::protobuf::Message& message);
    static std::string Sha1Hex(const std::string& bytes);
    // The info file beside a package: {"Build":N,"Size":S,"SHA1":"...","Dependencies":[],
    // "SHA256":"...","Package":"content.gw"}.
    static std::string InfoJson(int32_t build, const std::string& packageName,
                                const std::string& packageBytes);

    // Writes content.gw, content.json, applocalization.gw and applocalization.json into folder.
    static Base::Status WriteAll(const ContentSources& sources, int32_t build,
                                 const std::filesystem::path& folder);
};

}  // namespace GW::GwPack
