#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Result.h"

namespace GW {

// The settings a build of the app is made with: the two reachability roots, the addresses of the
// remote configuration, the content server and the analytics collector, the download stall and
// speed limits, and the largest package the app loads. They come from the built-in asset
// "settings.json"; `--settings FILE` lays a JSON object with any of the same keys over them.
class BuildSettings {
public:
    static constexpr const char* ASSET_NAME = "settings.json";

    // The settings in effect; the built-in ones when nothing was loaded yet.
    static const BuildSettings& Current();

    // Reads the built-in settings and lays overrideFile over them (none when empty). A failure is
    // one line naming the file or the key, and the settings in effect stay as they were.
    static Base::Status Load(const std::filesystem::path& overrideFile);
    // Lays a JSON object over the settings in effect; source names it in failures.
    static Base::Status Apply(std::string_view jsonText, std::string_view source);
    static void Set(const BuildSettings& settings);
    // Back to the built-in settings.
    static void Reset();

    const std::string& MakerSiteUrl() const { return m_makerSiteUrl; }
    const std::string& PublicSiteUrl() const { return m_publicSiteUrl; }
    const std::string& RemoteConfigUrl() const { return m_remoteConfigUrl; }
    const std::string& ContentFolderUrl() const { return m_contentFolderUrl; }
    // Empty: no collector, events stay queued.
    const std::string& AnalyticsUrl() const { return m_analyticsUrl; }
    double DownloadStallSeconds() const { return m_downloadStallSeconds; }
    // The longest the loader keeps the player from the main menu; then it goes on with the
    // content already installed.
    double StartupDeadlineSeconds() const { return m_startupDeadlineSeconds; }
    // A transfer slower than this over DownloadStallSeconds is abandoned; 0 = no lower limit.
    double DownloadMinBytesPerSecond() const { return m_downloadMinBytesPerSecond; }
    // A package, and any entry in it, larger than this is an unusable copy.
    double MaxPackageMb() const { return m_maxPackageMb; }
    // A story text longer than this is cut (with an ellipsis) before it is laid out.
    double MaxTextKb() const { return m_maxTextKb; }
    std::size_t MaxTextBytes() const;
    uint64_t MaxPackageBytes() const;
    // Whether the remote configuration, info files and packages must come over https (plain
    // http only to this device's loopback addresses, as a local test server is).
    bool RequireHttps() const { return m_requireHttps; }
    // The raw Ed25519 public keys whose signature info files and the remote configuration must
    // carry; empty: nothing needs a signature. Two keys let a publisher move to a new one.
    const std::vector<std::string>& ContentSigningKeys() const { return m_contentSigningKeys; }

private:
    static Base::Result<BuildSettings> Builtin();
    Base::Status Merge(const nlohmann::json& doc, std::string_view source);

    std::string m_makerSiteUrl;
    std::string m_publicSiteUrl;
    std::string m_remoteConfigUrl;
    std::string m_contentFolderUrl;
    std::string m_analyticsUrl;
    double m_downloadStallSeconds = 30;
    double m_startupDeadlineSeconds = 15;
    double m_downloadMinBytesPerSecond = 1024;
    double m_maxPackageMb = 256;
    double m_maxTextKb = 256;
    bool m_requireHttps = true;
    std::vector<std::string> m_contentSigningKeys;
};

// Lays settings over the current ones for its lifetime and puts the old ones back (tests).
class ScopedBuildSettings {
public:
    explicit ScopedBuildSettings(std::string_view jsonText);
    ~ScopedBuildSettings();
    ScopedBuildSettings(const ScopedBuildSettings&) = delete;
    ScopedBuildSettings& operator=(const ScopedBuildSettings&) = delete;

    bool Ok() const { return m_error.empty(); }
    const std::string& Error() const { return m_error; }

private:
    BuildSettings m_previous;
    std::string m_error;
};

}  // namespace GW
