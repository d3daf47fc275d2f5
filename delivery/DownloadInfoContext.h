#pragma once

#include <optional>

#include "delivery/DownloadInfo.h"

namespace GW {

// The result of an info-file fetch: the parsed remote info, or null while none was obtained.
struct DownloadInfoContext {
    std::optional<GW::DownloadInfo> DownloadInfo;
};

}  // namespace GW
