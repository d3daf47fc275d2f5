/*
 * Keeps published key/value settings as text in three maps: defaults, the last fetched values and
 * the active ones. A fetch passes from FetchAsync through Poll to FinishFetch, which checks the
 * answer, replaces the fetched map, writes the cache and settles the task. Activate then copies
 * the fetched map over the active one, which GetString reads before the defaults. The constructor
 * loads the cache into the fetched map alone, so cached values also need Activate before they are
 * read.
 */
#include "platform/RemoteConfig.h"

#include <nlohmann/json.hpp>

#include "base/Ed25519.h"
#include "base/Files.h"
#include "engine/DataFile.h"
#include "engine/HttpClient.h"
#include "engine/Log.h"
#include "engine/Platform.h"
#include "engine/Runtime.h"
#include "platform/BuildSettings.h"

namespace GW {

namespace {

// The cast drops the fraction, so a time of 1000.9 s is stored as 1000. Read back, it is slightly
// older than it was, never in the future, which FetchAsync would refuse.
int64_t ToUnixSeconds(std::chrono::system_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

// Reads the "entries" object of a published document or of the cache. Values are strings or
// numbers; a number keeps the text the document gave it ("15.0" stays "15.0").
bool ReadEntries(const nlohmann::json& doc, std::map<std::string, std::string>& out,
                 std::string& error) {
    if (!doc.is_object() || !doc.contains("entries") || !doc["entries"].is_object()) {
        error = "the document has no \"entries\" object";
        return false;
    }
    // Cleared only after the shape check, so a refused document leaves the caller's map as it was.
    out.clear();
    for (auto& [key, value] : doc["entries"].items()) {
        if (value.is_string())
            out[key] = value.get<std::string>();
        else if (value.is_number() || value.is_boolean())
            out[key] = value.dump();
        else
            Engine::Log::Info("Remote configuration: value of '" + key +
                              "' is neither text nor a number; ignored");
    }
    return true;
}

}  // namespace

// Numbers and booleans take the form ReadEntries gives published ones, so a default and a fetched
// value read alike: the double 15 gives "15.0" here, where std::to_string would give "15.000000".
std::string RemoteValueText(const RemoteValue& value) {
    struct Visitor {
        std::string operator()(const std::string& s) const { return s; }
        std::string operator()(int64_t i) const { return std::to_string(i); }
        std::string operator()(double d) const { return nlohmann::json(d).dump(); }
        std::string operator()(bool b) const { return b ? "true" : "false"; }
    };
    return std::visit(Visitor{}, value);
}

RemoteConfig::RemoteConfig(Engine::Runtime& runtime) : m_runtime(runtime) {
    // Without a data folder the path stays empty, which LoadCache and SaveCache take to mean no
    // cache; fetched values then last only as long as this object.
    const auto& folder = Engine::Platform::DataFolder();
    if (!folder.empty())
        m_cacheFile = folder / CACHE_FILE;
    LoadCache();
}

RemoteConfig::~RemoteConfig() {
    for (auto* request : {&m_request, &m_signatureRequest}) {
        if (*request)
            (*request)->Abort();
        request->reset();
    }
    // Settles a fetch still running, so that holders of the task do not wait on a client that is
    // gone. With no fetch under way the task is empty and this does nothing.
    m_fetch.SetCanceled("the remote configuration client was shut down");
}

void RemoteConfig::SetDefaults(const std::vector<std::pair<std::string, RemoteValue>>& defaults) {
    m_defaults.clear();
    for (auto& [key, value] : defaults)
        m_defaults[key] = RemoteValueText(value);
}

std::string RemoteConfig::GetString(const std::string& key) const {
    // A key that is present wins even when its text is empty; the default serves only keys absent
    // from the active map.
    if (auto it = m_active.find(key); it != m_active.end())
        return it->second;
    if (auto it = m_defaults.find(key); it != m_defaults.end())
        return it->second;
    return "";
}

bool RemoteConfig::Activate() {
    if (!m_hasFetched || m_activatedCurrentFetch)
        return false;
    // Replaces the whole map, so a key dropped from the newest document falls back to its default.
    m_active = m_fetched;
    m_activatedCurrentFetch = true;
    return true;
}

Task<> RemoteConfig::FetchAsync(std::chrono::seconds cacheExpiration) {
    // The caller that joins a running fetch gets its task, and its own cacheExpiration plays no
    // part.
    if (m_fetch.IsValid() && !m_fetch.IsDone())
        return m_fetch;
    if (m_hasFetched && m_fetchTime) {
        // A fetch time in the future means the clock was set back; do not trust it.
        auto age = Engine::Platform::UtcNow() - *m_fetchTime;
        // With an expiration of 3600 s, values fetched 600 s ago complete the task at once. An
        // expiration of 0 always sends a request, since no age is both at least 0 and below 0.
        if (age >= std::chrono::seconds(0) && age < cacheExpiration)
            return Task<>::FromResult();
    }
    const std::string& url = BuildSettings::Current().RemoteConfigUrl();
    if (url.empty())
        return Task<>::FromError("no remote configuration address is set");
    Engine::HttpRequestOptions options;
    options.TimeoutSeconds = FETCH_TIMEOUT_SECONDS;
    options.MaxBodyBytes = MAX_DOCUMENT_BYTES;
    options.Headers.push_back("Accept: application/json");
    options.RequireHttps = BuildSettings::Current().RequireHttps();
    auto& client = m_runtime.Get<Engine::HttpClient>();
    if (!BuildSettings::Current().ContentSigningKeys().empty()) {
        Engine::HttpRequestOptions signatureOptions = options;
        signatureOptions.MaxBodyBytes = 1024;
        signatureOptions.Headers.clear();
        m_signatureRequest = client.Send(Engine::HttpMethod::Get, url + ".sig", signatureOptions);
    }
    m_request = client.Send(Engine::HttpMethod::Get, url, std::move(options));
    m_fetch = Task<>::Create();
    return m_fetch;
}

void RemoteConfig::CancelFetch() {
    if (!m_request)
        return;
    m_request->Abort();
    m_request.reset();
    if (m_signatureRequest)
        m_signatureRequest->Abort();
    m_signatureRequest.reset();
    // Settle last: a continuation may start the next fetch.
    Task<> fetch = std::exchange(m_fetch, Task<>{});
    fetch.SetCanceled();
}

void RemoteConfig::Poll() {
    if (m_request && m_request->IsDone() && (!m_signatureRequest || m_signatureRequest->IsDone()))
        FinishFetch();
}

void RemoteConfig::FinishFetch() {
    // The members are emptied before the task settles, because its continuations run inside the
    // settling call and may start a new fetch, whose request and task must not be overwritten.
    auto request = std::exchange(m_request, nullptr);
    auto signature = std::exchange(m_signatureRequest, nullptr);
    Task<> fetch = std::exchange(m_fetch, Task<>{});
    if (!request->IsSuccess()) {
        fetch.SetFaulted(request->Error().empty() ? "the fetch failed" : request->Error());
        return;
    }
    nlohmann::json doc;
    std::map<std::string, std::string> entries;
    std::string error;
    // Whoever can write to the configuration's host must not be able to send the apps elsewhere.
    if (signature) {
        const auto& keys = BuildSettings::Current().ContentSigningKeys();
        if (!signature->IsSuccess())
            error = "it is not signed (" + signature->Url() + ": " + signature->Error() + ")";
        else if (auto verified = Ed25519::Verify(request->Body(), signature->Body(), keys);
                 !verified)
            error = verified.Error().Text();
    }
    if (error.empty()) {
        try {
            doc = nlohmann::json::parse(request->Body());
        } catch (const nlohmann::json::exception& e) {  // also a number out of range, like 1e400
            error = std::string("the remote configuration is not valid JSON: ") + e.what();
        }
    }
    if (error.empty())
        ReadEntries(doc, entries, error);
    if (!error.empty()) {
        // Nothing else tells why the published values never arrive.
        Engine::Log::Error("Remote configuration from " + request->Url() + " refused: " + error);
        fetch.SetFaulted(error);
        return;
    }
    // Reached only when every check passed, so a failed fetch keeps the earlier values and their
    // time. All state is in place before SetResult, so a continuation can call Activate straight
    // away.
    m_fetched = std::move(entries);
    m_fetchTime = Engine::Platform::UtcNow();
    m_hasFetched = true;
    m_activatedCurrentFetch = false;
    SaveCache();
    fetch.SetResult();
}

void RemoteConfig::LoadCache() {
    if (m_cacheFile.empty())
        return;
    auto read = Engine::ReadDataJson(m_cacheFile);
    if (read.Status == Engine::DataFileStatus::Missing)
        return;
    auto& doc = read.Doc;
    std::string error;
    std::map<std::string, std::string> entries;
    // A time the clock cannot hold is damage too: converting it would overflow.
    constexpr int64_t MAX_FETCH_SECONDS =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::duration::max())
            .count();
    auto fetchSeconds = [&] { return doc["fetch_time"].get<int64_t>(); };
    // The order matters: fetchSeconds may run only once the key is known to hold an integer, as
    // get would throw on other types. An unsigned value too big for int64_t turns negative and is
    // refused by the check against 0.
    if (doc.is_discarded() || !doc.is_object() || !doc.contains("fetch_time") ||
        !doc["fetch_time"].is_number_integer() || fetchSeconds() < 0 ||
        fetchSeconds() > MAX_FETCH_SECONDS || !ReadEntries(doc, entries, error)) {
        // A damaged cache only costs one fetch.
        Engine::SetDamagedFileAside(
            m_cacheFile, "Remote configuration cache",
            read.Problem.empty() ? "not a fetched configuration" : read.Problem);
        return;
    }
    m_fetched = std::move(entries);
    m_fetchTime = std::chrono::system_clock::time_point(std::chrono::seconds(fetchSeconds()));
    m_hasFetched = true;
}

void RemoteConfig::SaveCache() const {
    if (m_cacheFile.empty() || !m_fetchTime)
        return;
    nlohmann::json doc = {{"fetch_time", ToUnixSeconds(*m_fetchTime)}, {"entries", m_fetched}};
    if (auto written = Base::WriteFileAtomically(m_cacheFile, doc.dump()); !written)
        Engine::Log::Error("Cannot keep the remote configuration: " + written.Error().Text());
}

}  // namespace GW
