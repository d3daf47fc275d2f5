#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/Task.h"

namespace Engine {
class HttpRequest;
class Runtime;
}  // namespace Engine

namespace GW {

// A default value as the app gives it; every read sees its text form.
using RemoteValue = std::variant<std::string, int64_t, double, bool>;

// The remote-configuration client. It fetches the document {"entries": {"key": value, ...}} from
// the build setting remote_config_url; fetched values and their fetch time are kept in the data
// folder, so a fetch within the cache expiration reuses them without a request, also after a
// restart. Reads return the activated fetched value of a key, else its default, else "".
// Fetched values take effect only when activated, and every launch starts on the defaults.
// With content_signing_keys set, the document counts only with a valid signature of its bytes at
// the same address with ".sig" appended; otherwise the cached values stay.
//
// A service of the runtime (Runtime::Get<RemoteConfig>()), which polls it once per frame.
class RemoteConfig {
public:
    static constexpr const char* CACHE_FILE = "RemoteConfig.json";
    static constexpr double FETCH_TIMEOUT_SECONDS = 15;
    // The document holds a handful of keys; a bigger answer is aborted.
    static constexpr uint64_t MAX_DOCUMENT_BYTES = 64 * 1024;

    explicit RemoteConfig(Engine::Runtime& runtime);
    ~RemoteConfig();
    RemoteConfig(const RemoteConfig&) = delete;
    RemoteConfig& operator=(const RemoteConfig&) = delete;

    void SetDefaults(const std::vector<std::pair<std::string, RemoteValue>>& defaults);
    // Completes when fresh values are at hand (fetched now, or fetched less than cacheExpiration
    // ago); faults on a transport error, an error status or a document that cannot be read;
    // cancels on CancelFetch. A fetch while one runs shares it.
    Task<> FetchAsync(std::chrono::seconds cacheExpiration);
    void CancelFetch();
    // Makes the fetched values the current ones; false when there were none to activate.
    bool Activate();

    std::string GetString(const std::string& key) const;

    // Called once per frame by the runtime hook.
    void Poll();

private:
    void LoadCache();
    void SaveCache() const;
    void FinishFetch();

    std::filesystem::path m_cacheFile;
    std::map<std::string, std::string> m_defaults;
    std::map<std::string, std::string> m_fetched;
    std::map<std::string, std::string> m_active;
    std::optional<std::chrono::system_clock::time_point> m_fetchTime;
    bool m_hasFetched = false;
    bool m_activatedCurrentFetch = false;

    Engine::Runtime& m_runtime;
    std::shared_ptr<Engine::HttpRequest> m_request;
    // The document's signature, fetched beside it when signatures are required.
    std::shared_ptr<Engine::HttpRequest> m_signatureRequest;
    Task<> m_fetch;
};

std::string RemoteValueText(const RemoteValue& value);

}  // namespace GW
