#include "delivery/ContentDownloadManger.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/HttpClient.h"
#include "engine/KeyValueStore.h"
#include "engine/Log.h"
#include "engine/Platform.h"
#include "platform/BuildSettings.h"
#include "settings/AppSettings.h"

namespace GW {

namespace {

namespace fs = std::filesystem;

// Test hooks; they belong to the current runtime, so each new one starts without them.
struct Sources {
    ContentDownloadManger::BuildContentFolderUrlSource Url;
    ContentDownloadManger::StallSecondsSource Stall;
};

Sources* CurrentSources() {
    auto* runtime = Engine::Runtime::Current();
    return runtime ? &runtime->Get<Sources>() : nullptr;
}

ContentDownloadManger::BuildContentFolderUrlSource UrlSource() {
    auto* sources = CurrentSources();
    return sources ? sources->Url : nullptr;
}

ContentDownloadManger::StallSecondsSource StallSource() {
    auto* sources = CurrentSources();
    return sources ? sources->Stall : nullptr;
}

std::string BuildContentFolderUrl() {
    if (auto source = UrlSource())
        return source();
    if (auto* settings = AppSettings::Instance())
        return settings->GetBuildContentFolderUrl();
    return {};
}

// Without a byte for this long a transfer is given up, so a dead connection cannot hold the
// loader for ever.
double StallSeconds() {
    auto source = StallSource();
    return source ? source() : BuildSettings::Current().DownloadStallSeconds();
}

// The body streams into this file beside the package and is renamed over it only when complete,
// so the package path never holds a partial file.
std::string TemporaryPackagePath(const std::string& packagePath) {
    return packagePath + ".download";
}

void RemoveQuietly(const std::string& path) {
    std::error_code ec;
    fs::remove(path, ec);
}

bool IsFile(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// The streamed bytes must be on disk before the rename makes them the package.
bool FlushToDisk(const std::string& path, std::string& error) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        error = "Couldn't write file [" + path + "]: " + std::strerror(errno);
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    ::close(fd);
    return true;
}

std::optional<DownloadInfo> ReadInfoFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad())
        return std::nullopt;
    return DownloadInfo::FromJsonBytes(bytes.str());
}

std::string DownloadError(const std::string& url, const std::string& clientError) {
    return "Couldn't downlaod file [" + url + "]\n" + clientError;
}

}  // namespace

// ---- Downloads ----

std::shared_ptr<DownloadResult> ContentDownloadManger::Download(
    const std::string& category, const std::string& name, const std::string& relativeFilePath) {
    std::string relativePath = relativeFilePath.empty() ? category + "/" + name : relativeFilePath;
    std::string key = PrepareKey(category, name);
    if (auto running = GetDownloadInProgress(key))
        return running;
    // A missing folder shows up later as a failed write.
    PrepareFileDirectory(category);
    auto download = std::make_shared<DownloadResult>();
    download->DownloadRelativeUrl = relativePath;
    download->DownloadFilePath = PrepareFilePath(category, name);
    download->DownloadInfoFilePath = PrepareInfoFilePath(category, name);
    AddDownloadResult(key, download);
    Engine::RoutineId id = StartRoutine(DownloadInternal(download));
    // The first step ran inside StartRoutine; it may already have ended the download.
    if (!download->IsDone)
        download->Routine = id;
    return download;
}

Engine::Routine ContentDownloadManger::DownloadInternal(std::shared_ptr<DownloadResult> download) {
    auto context = std::make_shared<DownloadInfoContext>();
    co_await DownloadInfoFile(context, download->DownloadRelativeUrl);
    if (!context->DownloadInfo) {
        RemoveDownloadResultFromDictionary(download->Key, false);
        co_return;
    }
    const DownloadInfo remote = *context->DownloadInfo;
    download->Progress = 0;
    download->BytesToDownload = static_cast<uint64_t>(remote.Size);

    std::string url = Engine::EscapeUri(BuildContentFolderUrl() + download->DownloadRelativeUrl);
    Engine::HttpRequestOptions options;
    options.StallSeconds = StallSeconds();
    options.BodyFile = TemporaryPackagePath(download->DownloadFilePath);
    auto request = Engine::HttpClient::Instance().Send(Engine::HttpMethod::Get, url, options);
    download->Request = request;
    while (!request->IsDone()) {
        download->DownloadBytes = request->BytesReceived();
        download->Progress =
            static_cast<double>(download->DownloadBytes) / static_cast<double>(remote.Size);
        co_await Engine::NextFrame{};
    }
    co_await Engine::NextFrame{};

    bool succeeded = false;
    if (request->WriteFailed())
        Engine::Log::Error(request->Error());
    else if (!request->IsSuccess())
        Engine::Log::Error(DownloadError(url, request->Error()));
    else
        succeeded = InstallDownload(*download, url, remote);
    RemoveQuietly(TemporaryPackagePath(download->DownloadFilePath));
    download->Request.reset();
    download->IsDone = true;
    if (GetDownloadInProgress(download->Key) == download)
        RemoveDownloadResultFromDictionary(download->Key, succeeded);
    else
        download->IsSuccessful = succeeded;
}

bool ContentDownloadManger::InstallDownload(const DownloadResult& download,
                                            const std::string& packageUrl,
                                            const DownloadInfo& remote) {
    // A package that could not be written in full must not count as downloaded beside the old
    // one: the old package and info file stay as they are.
    std::string temp = TemporaryPackagePath(download.DownloadFilePath);
    std::string error;
    if (!FlushToDisk(temp, error)) {
        Engine::Log::Error(error);
        return false;
    }
    std::error_code ec;
    fs::rename(temp, download.DownloadFilePath, ec);
    if (ec) {
        Engine::Log::Error("Couldn't write file [" + download.DownloadFilePath +
                           "]: " + ec.message());
        return false;
    }
    if (!IsFile(download.DownloadFilePath)) {
        Engine::Log::Error(DownloadError(packageUrl, ""));
        return false;
    }
    // The package goes first: a stop in between leaves the old info beside the new package, and
    // the next check finds their sizes disagree.
    if (!Engine::WriteFileAtomically(download.DownloadInfoFilePath, remote.ToJson(), &error))
        Engine::Log::Error("Couldn't write file [" + download.DownloadInfoFilePath + "]: " + error);
    return IsFile(download.DownloadInfoFilePath);
}

Engine::Routine ContentDownloadManger::DownloadInfoFile(
    std::shared_ptr<DownloadInfoContext> context, std::string contentUrl) {
    if (!context)
        context = std::make_shared<DownloadInfoContext>();
    std::string url =
        Engine::EscapeUri(BuildContentFolderUrl() + RemoveUrlExtension(contentUrl) + ".json");
    Engine::HttpRequestOptions options;
    options.StallSeconds = StallSeconds();
    // A CDN that cached an old info file must not hide a new build.
    options.Headers = {"Cache-Control: no-cache"};
    auto request = Engine::HttpClient::Instance().Send(Engine::HttpMethod::Get, url, options);
    // A named awaiter: g++ 12 frees the captures of a temporary one twice inside a coroutine.
    Engine::WaitUntil untilDone{[request] { return request->IsDone(); }};
    co_await untilDone;
    if (request->IsSuccess())
        context->DownloadInfo = DownloadInfo::FromJson(request->Body());
    else
        Engine::Log::Error(DownloadError(url, request->Error()));
}

bool ContentDownloadManger::CheckIfDownloadExists(const std::string& category,
                                                  const std::string& name) {
    std::string packagePath = PrepareFilePath(category, name);
    if (!IsFile(packagePath))
        return false;
    std::string infoPath = PrepareInfoFilePath(category, name);
    if (!IsFile(infoPath))
        return false;
    auto info = ReadInfoFile(infoPath);
    if (!info)
        return false;
    std::error_code ec;
    auto length = fs::file_size(packagePath, ec);
    return !ec && info->Size >= 0 && length == static_cast<uintmax_t>(info->Size);
}

Engine::Routine ContentDownloadManger::CheckForDownloadUpdate(
    std::shared_ptr<CheckDownloadUpdateContext> context, std::string category, std::string name,
    std::string relativeFilePath) {
    if (!context)
        co_return;
    std::string relativePath = relativeFilePath.empty() ? category + "/" + name : relativeFilePath;
    context->IsUpdateAvailable = false;
    // Without a valid local copy a download is always wanted; no need to ask the server.
    if (!CheckIfDownloadExists(category, name)) {
        context->IsUpdateAvailable = true;
        co_return;
    }
    auto infoContext = std::make_shared<DownloadInfoContext>();
    co_await DownloadInfoFile(infoContext, relativePath);
    // An unreachable server never causes a download.
    if (!infoContext->DownloadInfo)
        co_return;
    auto local = ReadInfoFile(PrepareInfoFilePath(category, name));
    if (!local) {
        context->IsUpdateAvailable = true;
        co_return;
    }
    const DownloadInfo& remote = *infoContext->DownloadInfo;
    context->IsUpdateAvailable = context->CheckDownloadInfoCallback
                                     ? context->CheckDownloadInfoCallback(*local, remote)
                                     : local->IsNewer(remote);
}

void ContentDownloadManger::CancelDownloadInProgress(const std::string& category,
                                                     const std::string& name) {
    auto download = RemoveDownloadResultFromDictionary(PrepareKey(category, name), false);
    if (!download)
        return;
    // These may belong to an earlier download: after a cancellation no local copy is left.
    RemoveQuietly(download->DownloadFilePath);
    RemoveQuietly(download->DownloadInfoFilePath);
}

bool ContentDownloadManger::IsDownloadInProgress(const std::string& key) const {
    return m_downloadsMap.contains(key);
}

std::shared_ptr<DownloadResult> ContentDownloadManger::GetDownloadInProgress(
    const std::string& key) const {
    auto it = m_downloadsMap.find(key);
    return it == m_downloadsMap.end() ? nullptr : it->second;
}

void ContentDownloadManger::AddDownloadResult(const std::string& key,
                                              const std::shared_ptr<DownloadResult>& download) {
    download->Key = key;
    m_downloadsMap.emplace(key, download);
}

std::shared_ptr<DownloadResult> ContentDownloadManger::RemoveDownloadResultFromDictionary(
    const std::string& key, bool isSuccessful) {
    auto it = m_downloadsMap.find(key);
    if (it == m_downloadsMap.end())
        return nullptr;
    auto download = it->second;
    m_downloadsMap.erase(it);
    if (download->Routine)
        StopRoutine(download->Routine);
    if (download->Request) {
        download->Request->Abort();
        download->Request.reset();
    }
    RemoveQuietly(TemporaryPackagePath(download->DownloadFilePath));
    download->IsDone = true;
    download->IsSuccessful = isSuccessful;
    return download;
}

void ContentDownloadManger::OnDestroy() {
    // Never happens in the app; a world torn down in tests must not leave pollers waiting.
    while (!m_downloadsMap.empty())
        RemoveDownloadResultFromDictionary(m_downloadsMap.begin()->first, false);
}

void ContentDownloadManger::SetBuildContentFolderUrlSource(BuildContentFolderUrlSource source) {
    if (auto* sources = CurrentSources())
        sources->Url = std::move(source);
}

void ContentDownloadManger::SetStallSecondsSource(StallSecondsSource source) {
    if (auto* sources = CurrentSources())
        sources->Stall = std::move(source);
}

// ---- Content folder layout ----

std::string ContentDownloadManger::GetContentPath() {
    std::string data = Engine::Platform::DataFolder().string();
    if (data.empty() || data.back() != '/')
        data += '/';
    return data + "Content/";
}

bool ContentDownloadManger::PrepareContentFolder() {
    return CreateDirectory(GetContentPath());
}

bool ContentDownloadManger::PrepareFileDirectory(const std::string& category) {
    return CreateDirectory(GetContentPath() + category);
}

std::string ContentDownloadManger::PrepareFilePath(const std::string& category,
                                                   const std::string& name) {
    return GetContentPath() + category + "/" + name;
}

std::string ContentDownloadManger::PrepareInfoFilePath(const std::string& category,
                                                       const std::string& name) {
    return GetContentPath() + category + "/" + RemoveUrlExtension(name) + ".json";
}

std::string ContentDownloadManger::PrepareKey(const std::string& category,
                                              const std::string& name) {
    return category + "." + name;
}

std::string ContentDownloadManger::RemoveUrlExtension(const std::string& url) {
    auto dot = url.rfind('.');
    return dot == std::string::npos ? url : url.substr(0, dot);
}

bool ContentDownloadManger::CreateDirectory(const std::string& path) {
    std::error_code ec;
    if (fs::is_directory(path, ec))
        return true;
    fs::create_directories(path, ec);
    return fs::is_directory(path, ec);
}

}  // namespace GW
