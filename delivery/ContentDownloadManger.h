#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "base/Result.h"
#include "delivery/CheckDownloadUpdateContext.h"
#include "delivery/DownloadInfo.h"
#include "delivery/DownloadInfoContext.h"
#include "delivery/DownloadResult.h"
#include "delivery/PackageCheck.h"
#include "engine/Routine.h"
#include "engine/ServiceComponent.h"

namespace GW {

// Brings files from the content server into the data folder: update checks against the server's
// info files, downloads of a file with its info file, and one shared record per running download.
// Placed in the loader scene; survives scene loads.
//
// Local layout: <data folder>/Content/<category>/<name> with <name without extension>.json beside
// it. Server layout: <build content folder URL><relative path>, the info file at the same path with
// the extension replaced by ".json".
//
// A download replaces the package only with a file of the length and digests of its info that
// the caller's check accepts; an empty file never. With content_signing_keys set, an info file
// counts only with a valid signature beside it (<info>.sig), and must name the package and its
// SHA-256. A download that breaks off leaves <name>.download and <name>.download.json (the info
// and the server's validator) for the next download of the same info to resume.
class ContentDownloadManger : public Engine::ServiceComponent<ContentDownloadManger> {
public:
    static constexpr bool CREATE_WHEN_ACCESSED = false;
    static constexpr bool DONT_DESTROY_ON_LOAD = true;

    // Whether a received file is fit to replace the package; asked off the main thread, after the
    // size and digest checks.
    using PackageCheckPtr = std::shared_ptr<PackageCheck>;

    // Starts a download of the file and its info file, or joins the one running for the same key.
    // An empty relativeFilePath means category + "/" + name on the server. With a check, a file
    // it refuses ends the download failed, the old package left as it was.
    std::shared_ptr<DownloadResult> Download(const std::string& category, const std::string& name,
                                             const std::string& relativeFilePath = {},
                                             PackageCheckPtr check = {});
    // Routine: sets context->IsUpdateAvailable. Without a valid local copy no request is made.
    Engine::Routine CheckForDownloadUpdate(std::shared_ptr<CheckDownloadUpdateContext> context,
                                           std::string category, std::string name,
                                           std::string relativeFilePath = {});
    // Routine: fetches and parses the info file of contentUrl (a relative path on the server).
    Engine::Routine DownloadInfoFile(std::shared_ptr<DownloadInfoContext> context,
                                     std::string contentUrl);
    // A package file exists, its info file parses, and the package length equals the info's Size.
    static bool CheckIfDownloadExists(const std::string& category, const std::string& name);
    // Ends a running download as failed and deletes its local files; nothing when none runs.
    void CancelDownloadInProgress(const std::string& category, const std::string& name);
    // Ends a running download as failed but keeps what arrived, for the next download of the
    // same file to resume; nothing when none runs.
    void AbandonDownloadInProgress(const std::string& category, const std::string& name);
    bool IsDownloadInProgress(const std::string& key) const;
    std::shared_ptr<DownloadResult> GetDownloadInProgress(const std::string& key) const;

    // Content folder layout in the data folder.
    static std::string GetContentPath();
    static bool PrepareContentFolder();
    static bool PrepareFileDirectory(const std::string& category);
    static std::string PrepareFilePath(const std::string& category, const std::string& name);
    static std::string PrepareInfoFilePath(const std::string& category, const std::string& name);
    static std::string PrepareKey(const std::string& category, const std::string& name);
    static std::string RemoveUrlExtension(const std::string& url);

    // Where the build's content folder URL and the stall limit come from; an empty function
    // restores the app's settings. Tests point these at a local server.
    using BuildContentFolderUrlSource = std::function<std::string()>;
    using StallSecondsSource = std::function<double()>;
    static void SetBuildContentFolderUrlSource(BuildContentFolderUrlSource source);
    static void SetStallSecondsSource(StallSecondsSource source);

protected:
    void OnDestroy() override;

private:
    void AddDownloadResult(const std::string& key, const std::shared_ptr<DownloadResult>& download);
    std::shared_ptr<DownloadResult> RemoveDownloadResultFromDictionary(const std::string& key,
                                                                       bool isSuccessful);
    Engine::Routine DownloadInternal(std::shared_ptr<DownloadResult> downloadResult,
                                     PackageCheckPtr check);
    // Writes the finished transfer into place; false when the package is not there afterwards.
    bool InstallDownload(const DownloadResult& download, const std::string& packageUrl,
                         const DownloadInfo& remote);
    static bool CreateDirectory(const std::string& path);

    std::map<std::string, std::shared_ptr<DownloadResult>> m_downloadsMap;
};

}  // namespace GW
