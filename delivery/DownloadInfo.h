#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace GW {

// The info file of a downloadable file, in memory: which build it is, how long it is, and a
// version mark; a signed info file also names the file and its SHA-256. Read from and written to
// compact JSON.
class DownloadInfo {
public:
    struct DownloadInfoDependencies {
        std::optional<std::string> Category;
        std::optional<std::string> FileName;
        bool operator==(const DownloadInfoDependencies&) const = default;
    };

    int32_t Build = 0;
    int64_t Size = 0;
    std::string SHA1;
    std::vector<DownloadInfoDependencies> Dependencies;
    // Lower-case hex of the file's SHA-256, and the file's name; empty in older info files.
    std::string SHA256;
    std::string Package;

    // Null (and one error line in the log) when the text is not such a JSON object; a value of
    // the wrong JSON type counts as unparsable, but null for SHA1 or Dependencies reads as unset.
    // A non-empty note is added to that line (how the text was sent, for instance).
    static std::optional<DownloadInfo> FromJson(std::string_view json, std::string_view note = {});
    // The bytes as UTF-8 text.
    static std::optional<DownloadInfo> FromJsonBytes(std::string_view bytes);
    // One line, keys in field order; the first four always present, SHA256 and Package only when
    // set, so an info file without them reads and writes as it always did.
    std::string ToJson() const;
    // Is info a newer version than this one: a higher build, or the same build with another SHA1.
    bool IsNewer(const DownloadInfo& info) const;

    bool operator==(const DownloadInfo&) const = default;
};

}  // namespace GW
