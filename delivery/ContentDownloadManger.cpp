#include "delivery/ContentDownloadManger.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <future>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "base/Ed25519.h"
#include "base/Files.h"
#include "base/Sha1.h"
#include "base/Sha256.h"
#include "engine/DataFile.h"
#include "engine/HttpClient.h"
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

// The hooks are set from outside any component, before the downloads that read them start.
Sources* CurrentSources() {
    auto* runtime = Engine::Runtime::Current();
    return runtime ? &runtime->Get<Sources>() : nullptr;
}

std::string BuildContentFolderUrl(const Engine::Runtime& runtime) {
    if (auto* sources = runtime.Find<Sources>(); sources && sources->Url)
        return sources->Url();
    if (auto* settings = runtime.Find<AppSettings>())
        return settings->GetBuildContentFolderUrl();
    return {};
}

// Without a byte for this long a transfer is given up, so a dead connection cannot hold the
// loader for ever.
double StallSeconds(const Engine::Runtime& runtime) {
    if (auto* sources = runtime.Find<Sources>(); sources && sources->Stall)
        return sources->Stall();
    return BuildSettings::Current().DownloadStallSeconds();
}

// An info file is a few hundred bytes; a server that sends more is broken or hostile.
constexpr uint64_t MAX_INFO_BYTES = 64 * 1024;
// A signature file is 89 bytes; a little slack for a line ending the publisher's tools add.
constexpr uint64_t MAX_SIGNATURE_BYTES = 1024;

// Below this speed over the stall time a transfer is given up too, so a trickle cannot hold the
// loader either.
Engine::HttpRequestOptions TransferOptions(const Engine::Runtime& runtime) {
    Engine::HttpRequestOptions options;
    options.StallSeconds = StallSeconds(runtime);
    options.MinBytesPerSecond = BuildSettings::Current().DownloadMinBytesPerSecond();
    // The remote configuration alone may name the content server: it must not be able to send
    // apps to plain http.
    options.RequireHttps = BuildSettings::Current().RequireHttps();
    return options;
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

std::optional<DownloadInfo> ReadInfoFile(const std::string& path) {
    auto file = Engine::ReadDataFile(path, Engine::DATA_FILE_MAX_BYTES);
    if (file.Status == Engine::DataFileStatus::Missing)
        return std::nullopt;
    auto info = file.Status == Engine::DataFileStatus::Read ? DownloadInfo::FromJsonBytes(file.Text)
                                                            : std::nullopt;
    if (!info)
        Engine::SetDamagedFileAside(path, "Info file",
                                    file.Problem.empty() ? "not a download info" : file.Problem);
    return info;
}

// The build number a build content folder URL ends with ("https://cdn.example/prod/7/" -> 7).
std::optional<int64_t> BuildOfFolder(std::string_view url) {
    if (url.ends_with('/'))
        url.remove_suffix(1);
    const size_t slash = url.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? url : url.substr(slash + 1);
    int64_t build = 0;
    auto [end, ec] = std::from_chars(last.data(), last.data() + last.size(), build);
    if (last.empty() || ec != std::errc() || end != last.data() + last.size())
        return std::nullopt;
    return build;
}

// What the signature vouches for must name this very file and pin its bytes: a signed info of
// another package, or one without a SHA-256, would let a host serve anything of that size.
std::string SignedInfoRefusal(const DownloadInfo& remote, std::string_view relativePath) {
    const std::string_view name = relativePath.substr(relativePath.rfind('/') + 1);
    if (!Sha256::IsHexDigest(remote.SHA256))
        return "a signed info file must give the package's SHA256 in hex, not \"" + remote.SHA256 +
               "\"";
    if (remote.Package != name)
        return "its Package \"" + remote.Package + "\" is not " + std::string(name);
    return {};
}

std::string DownloadError(const std::string& url, const std::string& clientError) {
    return "Couldn't downlaod file [" + url + "]\n" + clientError;
}

// ---- Leftovers of interrupted downloads ----
//
// An interrupted transfer keeps its temporary file, and beside it the remote info it was
// fetched for and the server's validator for that file (ETag, else Last-Modified). The next
// download for the same remote info asks for the rest only, with If-Range, so a file that
// changed on the server in between is sent whole instead.

std::string LeftoverInfoPath(const std::string& packagePath) {
    return TemporaryPackagePath(packagePath) + ".json";
}

void RemoveLeftover(const std::string& packagePath) {
    RemoveQuietly(TemporaryPackagePath(packagePath));
    RemoveQuietly(LeftoverInfoPath(packagePath));
}

struct Leftover {
    uint64_t Bytes = 0;
    std::string Validator;
};

// The leftover to resume for this remote info; any other leftover is removed.
Leftover TakeLeftover(const std::string& packagePath, const DownloadInfo& remote) {
    std::error_code ec;
    const auto bytes = fs::file_size(TemporaryPackagePath(packagePath), ec);
    const auto text =
        Base::ReadWholeFile(LeftoverInfoPath(packagePath), Engine::DATA_FILE_MAX_BYTES);
    const auto doc = text ? Engine::ParseBoundedJson(text.Value()) : nlohmann::json();
    const bool matches = !ec && bytes > 0 && remote.Size >= 0 &&
                         bytes <= static_cast<uint64_t>(remote.Size) && doc.is_object() &&
                         doc.value("Info", std::string()) == remote.ToJson() &&
                         !doc.value("Validator", std::string()).empty();
    if (!matches) {
        RemoveLeftover(packagePath);
        return {};
    }
    return {bytes, doc.value("Validator", std::string())};
}

// Whether a Content-Range ("bytes 100-199/200") starts at `from`.
bool RangeStartsAt(const std::string& contentRange, uint64_t from) {
    return contentRange.starts_with("bytes " + std::to_string(from) + "-");
}

// What a kill in the middle of an atomic write leaves beside the file: <file>.tmp-XXXXXX.
bool IsTemporaryOf(const std::string& fileName, const std::string& of) {
    constexpr std::string_view MARK = ".tmp-";
    constexpr size_t RANDOM = 6;
    return fileName.size() == of.size() + MARK.size() + RANDOM && fileName.starts_with(of) &&
           std::string_view(fileName).substr(of.size(), MARK.size()) == MARK;
}

// The temporary files of writes that a kill or power cut interrupted; nothing else writes them.
void RemoveStrayTemporaries(const std::string& packagePath, const std::string& infoPath) {
    const fs::path package(packagePath);
    const std::string names[] = {package.filename().string(),
                                 fs::path(infoPath).filename().string(),
                                 fs::path(LeftoverInfoPath(packagePath)).filename().string()};
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(package.parent_path(), ec)) {
        const std::string name = entry.path().filename().string();
        for (const auto& of : names)
            if (IsTemporaryOf(name, of)) {
                Engine::Log::Info("Removing " + entry.path().string() +
                                  ", left by an interrupted write");
                RemoveQuietly(entry.path().string());
            }
    }
}

// A weak ETag cannot make a range request safe; the modification time can.
std::string ValidatorOf(const Engine::HttpRequest& request) {
    std::string etag = request.ResponseHeader("ETag");
    if (!etag.empty() && !etag.starts_with("W/"))
        return etag;
    return request.ResponseHeader("Last-Modified");
}

// Written as soon as the answer's headers are in, so that a kill mid-transfer leaves a
// resumable file. Without a validator the file cannot be resumed safely: nothing is kept.
void KeepLeftoverInfo(const std::string& packagePath, const DownloadInfo& remote,
                      const std::string& validator) {
    if (validator.empty()) {
        RemoveQuietly(LeftoverInfoPath(packagePath));
        return;
    }
    nlohmann::json doc = {{"Info", remote.ToJson()}, {"Validator", validator}};
    // Without it the next download starts from the beginning: nothing worse.
    (void)Base::WriteFileAtomically(
        LeftoverInfoPath(packagePath),
        doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

// ---- Checking what arrived ----

// The longest the main thread waits for a package check before it goes on with its frames; the
// loader runs at 30 frames per second, so this never costs a frame.
constexpr int CHECK_WAIT_MS = 15;

// The digests of a whole file, lower-case hex.
struct Digests {
    std::string Sha1, Sha256;
};

// The digests of a body hashed while it arrives; usable only when they saw the whole body. Only
// the digests the info file gives are made: each costs the main thread a pass over the body.
class StreamedDigests {
public:
    StreamedDigests(bool sha1, bool sha256) : m_wantSha1(sha1), m_wantSha256(sha256) {}
    void Reset(bool whole) {
        m_sha1 = whole && m_wantSha1 ? std::make_unique<Sha1>() : nullptr;
        m_sha256 = whole && m_wantSha256 ? std::make_unique<Sha256>() : nullptr;
        m_whole = whole;
        m_bytes = 0;
    }
    void Update(const char* data, size_t bytes) {
        if (!m_whole)
            return;
        if (m_sha1)
            m_sha1->Update(data, bytes);
        if (m_sha256)
            m_sha256->Update(data, bytes);
        m_bytes += bytes;
    }
    // The wanted digests when exactly `length` bytes were hashed from the start and they could
    // be made, else null: the file is hashed again then.
    std::optional<Digests> Of(uint64_t length) {
        if (!m_whole || m_bytes != length)
            return std::nullopt;
        Digests digests{m_sha1 ? m_sha1->HexDigest().ValueOr("") : "",
                        m_sha256 ? m_sha256->HexDigest().ValueOr("") : ""};
        if ((m_sha1 && digests.Sha1.empty()) || (m_sha256 && digests.Sha256.empty()))
            return std::nullopt;
        return digests;
    }

private:
    bool m_wantSha1;
    bool m_wantSha256;
    bool m_whole = false;
    std::unique_ptr<Sha1> m_sha1;
    std::unique_ptr<Sha256> m_sha256;
    uint64_t m_bytes = 0;
};

Base::Result<Digests> DigestsOfFile(const std::string& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                         &std::fclose);
    if (!file)
        return Base::Failure::OfFile("Could not open file", path, errno);
    Sha1 sha1;
    Sha256 sha256;
    std::vector<unsigned char> buffer(1024 * 1024);
    size_t count = 0;
    while ((count = std::fread(buffer.data(), 1, buffer.size(), file.get())) > 0) {
        sha1.Update(buffer.data(), count);
        sha256.Update(buffer.data(), count);
    }
    if (std::ferror(file.get()))
        return Base::Failure::OfFile("Could not read file", path, errno);
    auto hex1 = sha1.HexDigest();
    if (!hex1)
        return hex1.Error();
    return Digests{std::move(hex1.Value()), sha256.HexDigest().Value()};
}

// A SHA-1 in hex, as gwpack writes it; anything else in the field is a version mark.
bool IsSha1Digest(const std::string& text) {
    return text.size() == 40 && std::all_of(text.begin(), text.end(), [](char c) {
               return std::isxdigit(static_cast<unsigned char>(c)) != 0;
           });
}

std::string ToLower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

// ---- Downloads ----

std::shared_ptr<DownloadResult> ContentDownloadManger::Download(const std::string& category,
                                                                const std::string& name,
                                                                const std::string& relativeFilePath,
                                                                PackageCheckPtr check) {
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
    Engine::RoutineId id = StartRoutine(DownloadInternal(download, std::move(check)));
    // The first step ran inside StartRoutine; it may already have ended the download.
    if (!download->IsDone)
        download->Routine = id;
    return download;
}

Engine::Routine ContentDownloadManger::DownloadInternal(std::shared_ptr<DownloadResult> download,
                                                        PackageCheckPtr check) {
    auto context = std::make_shared<DownloadInfoContext>();
    co_await DownloadInfoFile(context, download->DownloadRelativeUrl);
    if (!context->DownloadInfo) {
        RemoveDownloadResultFromDictionary(download->Key, false);
        co_return;
    }
    const DownloadInfo remote = *context->DownloadInfo;
    download->Progress = 0;
    download->BytesToDownload = static_cast<uint64_t>(remote.Size);
    const std::string& packagePath = download->DownloadFilePath;
    const std::string temp = TemporaryPackagePath(packagePath);
    std::string url =
        Engine::EscapeUri(BuildContentFolderUrl(GetRuntime()) + download->DownloadRelativeUrl);

    // A package the app would refuse to load is not worth the disk space or the time.
    const uint64_t maxBytes = BuildSettings::Current().MaxPackageBytes();
    std::string refusal;
    if (remote.Size < 0)
        refusal = "size " + std::to_string(remote.Size) + " is no file size";
    else if (remote.Size == 0)
        refusal = "size 0: an empty file is no package";
    else if (static_cast<uint64_t>(remote.Size) > maxBytes)
        refusal = "size " + std::to_string(remote.Size) + " is more than the " +
                  std::to_string(maxBytes) + " bytes max_package_mb allows";
    else if (!BuildSettings::Current().ContentSigningKeys().empty())
        refusal = SignedInfoRefusal(remote, download->DownloadRelativeUrl);
    if (!refusal.empty()) {
        Engine::Log::Error(DownloadError(url, refusal));
        RemoveLeftover(packagePath);
        RemoveDownloadResultFromDictionary(download->Key, false);
        co_return;
    }
    const auto size = static_cast<uint64_t>(remote.Size);
    const Leftover leftover = TakeLeftover(packagePath, remote);

    std::shared_ptr<Engine::HttpRequest> request;
    auto streamed =
        std::make_shared<StreamedDigests>(IsSha1Digest(remote.SHA1), !remote.SHA256.empty());
    // A leftover that is whole needs no transfer, only the check below.
    if (leftover.Bytes < size || size == 0) {
        Engine::HttpRequestOptions options = TransferOptions(GetRuntime());
        options.BodyFile = temp;
        // Not one byte more than the package has.
        options.MaxBodyBytes = size;
        if (leftover.Bytes > 0) {
            Engine::Log::Info("Resuming the download of " + url + " at byte " +
                              std::to_string(leftover.Bytes));
            options.ResumeFrom = leftover.Bytes;
            options.Headers.push_back("If-Range: " + leftover.Validator);
        }
        // Written before the first body byte, so a kill at any moment of the transfer leaves a
        // resumable file. A 206 goes on with the leftover already described.
        options.OnResponseHeaders = [packagePath, remote, streamed, check, temp,
                                     size](const Engine::HttpRequest& answer) {
            if (answer.Status() == 200)
                KeepLeftoverInfo(packagePath, remote, ValidatorOf(answer));
            // A whole body is hashed as it arrives; a resumed one is hashed from the file later.
            streamed->Reset(answer.Status() == 200);
            // So is it checked: the check reads the file as it grows.
            if (check && answer.Status() == 200)
                check->BodyStarted(temp, size);
        };
        options.OnBodyBytes = [streamed, check](const char* data, size_t bytes) {
            streamed->Update(data, bytes);
            if (check)
                check->BodyArrived(bytes);
        };
        request =
            GetRuntime().Get<Engine::HttpClient>().Send(Engine::HttpMethod::Get, url, options);
        download->Request = request;
        while (!request->IsDone()) {
            const uint64_t before = request->Status() == 206 ? leftover.Bytes : 0;
            download->DownloadBytes = before + request->BytesReceived();
            download->Progress =
                static_cast<double>(download->DownloadBytes) / static_cast<double>(remote.Size);
            co_await Engine::NextFrame{};
        }
        if (check)
            check->BodyEnded();
        co_await Engine::NextFrame{};
    }

    bool succeeded = false;
    // Kept only when the transfer broke off and can go on from where it stopped.
    bool keepLeftover = false;
    if (request && request->WriteFailed()) {
        Engine::Log::Error(request->Error());
    } else if (request && !request->IsSuccess()) {
        // An error page longer than the package would otherwise be reported by its length only.
        const long status = request->Status();
        Engine::Log::Error(DownloadError(
            url, status >= 400 ? "The requested URL returned error: " + std::to_string(status)
                               : request->Error()));
        // A 206 for another range than the one asked for would fail the same way at every start.
        const bool rangeAsked =
            status != 206 ||
            RangeStartsAt(request->ResponseHeader("Content-Range"), leftover.Bytes);
        keepLeftover = !request->BodyTooLarge() && (status == 200 || status == 206) && rangeAsked &&
                       IsFile(LeftoverInfoPath(packagePath));
    } else {
        // Only a file of the announced length and digests may replace the package.
        std::string mismatch;
        std::error_code ec;
        const uint64_t length = fs::file_size(temp, ec);
        if (ec)
            mismatch = "Couldn't read " + temp + ": " + ec.message();
        else if (length != size)
            mismatch = "size " + std::to_string(length) + " differs from " + std::to_string(size);
        // Any other SHA1 is a version mark, compared as text by the update check only. A
        // SHA256, when given, is always a digest.
        const bool checkSha1 = IsSha1Digest(remote.SHA1);
        const bool checkSha256 = !remote.SHA256.empty();
        if (mismatch.empty() && (checkSha1 || checkSha256)) {
            std::optional<Digests> digests = streamed->Of(length);
            if (!digests) {
                // Off the main thread: a big package takes a fraction of a second to hash, and
                // the frames go on meanwhile. Nothing else touches the temporary file until then.
                auto hashing =
                    std::async(std::launch::async, [temp] { return DigestsOfFile(temp); });
                while (hashing.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
                    co_await Engine::NextFrame{};
                auto hashed = hashing.get();
                if (hashed)
                    digests = std::move(hashed.Value());
                else
                    mismatch =
                        "Couldn't read " + temp + " to check its digests: " + hashed.Error().Text();
            }
            if (digests && checkSha1 && digests->Sha1 != ToLower(remote.SHA1))
                mismatch = "SHA-1 " + digests->Sha1 + " differs from " + remote.SHA1;
            else if (digests && checkSha256 && digests->Sha256 != ToLower(remote.SHA256))
                mismatch = "SHA-256 " + digests->Sha256 + " differs from " + remote.SHA256;
        }
        // Renamed into place, a file that does not load would be removed by the next load, and
        // the good package with it: it is checked as a load checks it, while it is still aside.
        if (mismatch.empty() && check) {
            auto checking = std::async(std::launch::async, [check, temp, maxBytes] {
                return check->Check(temp, maxBytes);
            });
            // A check that read the package while it arrived ends within a few milliseconds of
            // the last byte: waiting that long, less than a frame, saves the frame in which the
            // answer would otherwise lie unseen (a sixth of a 200 MB download's time).
            if (checking.wait_for(std::chrono::milliseconds(CHECK_WAIT_MS)) !=
                std::future_status::ready) {
                while (checking.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
                    co_await Engine::NextFrame{};
            }
            if (auto checked = checking.get(); !checked)
                mismatch = "it is no package the app can load: " + checked.Error().Text();
        }
        if (mismatch.empty())
            succeeded = InstallDownload(*download, url, remote);
        else
            Engine::Log::Error(DownloadError(url, mismatch));
    }
    if (!keepLeftover)
        RemoveLeftover(packagePath);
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
    // The streamed bytes must be on disk before the rename makes them the package.
    auto installed = Base::MoveIntoPlace(TemporaryPackagePath(download.DownloadFilePath),
                                         download.DownloadFilePath);
    if (!installed) {
        Engine::Log::Error("Couldn't write file [" + download.DownloadFilePath +
                           "]: " + installed.Error().Text());
        return false;
    }
    if (!IsFile(download.DownloadFilePath)) {
        Engine::Log::Error(DownloadError(packageUrl, ""));
        return false;
    }
    // The package goes first: a stop in between leaves the old info beside the new package, and
    // the next check finds their sizes disagree.
    if (auto written = Base::WriteFileAtomically(download.DownloadInfoFilePath, remote.ToJson());
        !written)
        Engine::Log::Error("Couldn't write file [" + download.DownloadInfoFilePath +
                           "]: " + written.Error().Text());
    return IsFile(download.DownloadInfoFilePath);
}

Engine::Routine ContentDownloadManger::DownloadInfoFile(
    std::shared_ptr<DownloadInfoContext> context, std::string contentUrl) {
    if (!context)
        context = std::make_shared<DownloadInfoContext>();
    std::string url = Engine::EscapeUri(BuildContentFolderUrl(GetRuntime()) +
                                        RemoveUrlExtension(contentUrl) + ".json");
    Engine::HttpRequestOptions options = TransferOptions(GetRuntime());
    options.MaxBodyBytes = MAX_INFO_BYTES;
    // A CDN that cached an old info file must not hide a new build.
    options.Headers = {"Cache-Control: no-cache"};
    auto request =
        GetRuntime().Get<Engine::HttpClient>().Send(Engine::HttpMethod::Get, url, options);
    // A named awaiter: g++ 12 frees the captures of a temporary one twice inside a coroutine.
    Engine::WaitUntil untilDone{[request] { return request->IsDone(); }};
    co_await untilDone;
    if (!request->IsSuccess()) {
        Engine::Log::Error(DownloadError(url, request->Error()));
        co_return;
    }
    // Signed content: an info file is taken only with a signature of its exact bytes by one of
    // the build's keys; without one it counts as not found.
    const auto& keys = BuildSettings::Current().ContentSigningKeys();
    if (!keys.empty()) {
        Engine::HttpRequestOptions signatureOptions = options;
        signatureOptions.MaxBodyBytes = MAX_SIGNATURE_BYTES;
        auto signature = GetRuntime().Get<Engine::HttpClient>().Send(
            Engine::HttpMethod::Get, url + ".sig", signatureOptions);
        Engine::WaitUntil untilSigned{[signature] { return signature->IsDone(); }};
        co_await untilSigned;
        std::string refusal;
        if (!signature->IsSuccess())
            refusal = "it is not signed (" + url + ".sig: " + signature->Error() + ")";
        else if (auto verified = Ed25519::Verify(request->Body(), signature->Body(), keys);
                 !verified)
            refusal = verified.Error().Text();
        if (!refusal.empty()) {
            Engine::Log::Error(DownloadError(url, "refused: " + refusal));
            co_return;
        }
    }
    // The body arrives decoded when curl knows its encoding; one that still does not parse
    // may have been encoded twice, or in a way curl passed through.
    std::string encoding = request->ResponseHeader("Content-Encoding");
    std::string note = encoding.empty() ? ""
                                        : "\n(sent with Content-Encoding: " + encoding +
                                              "; store info files without a content encoding)";
    context->DownloadInfo = DownloadInfo::FromJson(request->Body(), note);
    // An info file copied under another build's folder (Build 2147483647, say) would hold
    // every app at that build for ever: it is refused as if it were not there.
    const auto folderBuild = BuildOfFolder(BuildContentFolderUrl(GetRuntime()));
    if (context->DownloadInfo && folderBuild && context->DownloadInfo->Build != *folderBuild) {
        Engine::Log::Error(
            DownloadError(url, "its Build " + std::to_string(context->DownloadInfo->Build) +
                                   " differs from build " + std::to_string(*folderBuild) +
                                   " of the folder it came from"));
        context->DownloadInfo.reset();
    }
}

bool ContentDownloadManger::CheckIfDownloadExists(const std::string& category,
                                                  const std::string& name) {
    std::string packagePath = PrepareFilePath(category, name);
    if (!IsFile(packagePath))
        return false;
    // Anything at the info path but a readable info file is set aside here.
    auto info = ReadInfoFile(PrepareInfoFilePath(category, name));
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
    RemoveStrayTemporaries(PrepareFilePath(category, name), PrepareInfoFilePath(category, name));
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
    // What is left of an interrupted download is worth keeping only for the version to come;
    // TakeLeftover removes a leftover of any other.
    if (!context->IsUpdateAvailable)
        RemoveLeftover(PrepareFilePath(category, name));
    else
        TakeLeftover(PrepareFilePath(category, name), remote);
}

void ContentDownloadManger::CancelDownloadInProgress(const std::string& category,
                                                     const std::string& name) {
    auto download = RemoveDownloadResultFromDictionary(PrepareKey(category, name), false);
    if (!download)
        return;
    // These may belong to an earlier download: after a cancellation no local copy is left.
    RemoveQuietly(download->DownloadFilePath);
    RemoveQuietly(download->DownloadInfoFilePath);
    RemoveLeftover(download->DownloadFilePath);
}

void ContentDownloadManger::AbandonDownloadInProgress(const std::string& category,
                                                      const std::string& name) {
    RemoveDownloadResultFromDictionary(PrepareKey(category, name), false);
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
    // What arrived stays for a resume; a cancellation removes it itself.
    if (download->Request) {
        download->Request->Abort();
        download->Request.reset();
    }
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
