#include <string>

#include "delivery/DownloadInfo.h"
#include "fuzz/FuzzEntries.h"

namespace GW::Fuzz {

// Any text either parses, and then its compact form parses back to the same record, or gives
// none; nothing escapes.
int DownloadInfoFromJson(const uint8_t* data, size_t size) {
    QuietLog();
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto info = DownloadInfo::FromJson(text);
    if (info.has_value() != DownloadInfo::FromJsonBytes(text).has_value())
        Fail("the text and the bytes forms disagree");
    if (!info)
        return 0;
    const std::string json = info->ToJson();
    auto again = DownloadInfo::FromJson(json);
    if (!again || !(*again == *info))
        Fail("the written form does not read back as the same record: " + json);
    if (again->ToJson() != json)
        Fail("writing is not stable: " + json);
    return 0;
}

}  // namespace GW::Fuzz
