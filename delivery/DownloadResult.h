#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/Component.h"
#include "engine/HttpClient.h"

namespace GW {

// The record of one download, shared by the download service (while it runs) and its callers,
// who poll IsDone and then IsSuccessful.
struct DownloadResult {
    std::string Key;
    Engine::RoutineId Routine = 0;
    // The transfer in flight; null while the info file is fetched and after the end.
    std::shared_ptr<Engine::HttpRequest> Request;
    bool IsDone = false;
    bool IsSuccessful = false;
    double Progress = 0;
    std::string DownloadRelativeUrl;
    std::string DownloadFilePath;
    std::string DownloadInfoFilePath;
    uint64_t BytesToDownload = 0;
    uint64_t DownloadBytes = 0;
};

}  // namespace GW
