#pragma once

#include <functional>

#include "delivery/DownloadInfo.h"

namespace GW {

// The result of an update check, made by the caller and filled by the check.
struct CheckDownloadUpdateContext {
    // Takes the local and the remote info, in that order; true when an update is available.
    using CheckDownloadInfoDelegate =
        std::function<bool(const DownloadInfo& local, const DownloadInfo& remote)>;

    bool IsUpdateAvailable = false;
    // When set, decides instead of DownloadInfo::IsNewer.
    CheckDownloadInfoDelegate CheckDownloadInfoCallback;
};

}  // namespace GW
