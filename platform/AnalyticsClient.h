#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {
class HttpRequest;
class Runtime;
}  // namespace Engine

namespace GW {

struct AnalyticsParameter {
    std::string Name;
    std::string Value;
};

// The analytics client of the app-services platform. Events go to a queue kept in the data
// folder and are uploaded in batches, as one JSON POST each, to the build setting analytics_url
// when it is set and the collector answers; a failed upload keeps them for a later try. The
// queue is bounded in bytes and drops its oldest events first.
//
// Upload body (docs/events.schema.json): an envelope saying who sent the batch, and its events,
// each with an id made when it was queued, so a collector stores a re-sent event only once:
//   {"install": UUID, "session": UUID, "app_version": "...", "platform": "linux-x86_64",
//    "language": "en", "content_build": 3,
//    "events": [{"id": UUID, "name": "...", "time": "2024-05-01T12:00:00.123Z",
//                "params": [{"name": "...", "value": "..."}, ...]}, ...]}
// An event keeps the envelope it was queued under; a batch holds events of one envelope only.
// Only a 2xx answer deletes a batch.
//
// A service of the runtime (Runtime::Get<AnalyticsClient>()), uploading as that runtime polls it;
// the queue file carries events across runtimes and launches.
class AnalyticsClient {
public:
    enum class Sharing { On, Off };

    static constexpr const char* EVENT_APP_OPEN = "app_open";
    static constexpr const char* QUEUE_FILE = "AnalyticsQueue.json";
    static constexpr size_t MAX_EVENT_NAME_LENGTH = 40;
    static constexpr size_t MAX_PARAMETERS = 25;
    static constexpr size_t MAX_VALUE_LENGTH = 100;
    static constexpr size_t DEFAULT_QUEUE_LIMIT_BYTES = 256 * 1024;
    static constexpr size_t MAX_BATCH_EVENTS = 100;
    // Events logged close together go up in one batch.
    static constexpr double BATCH_DELAY_SECONDS = 2;
    static constexpr double RETRY_SECONDS = 60;
    static constexpr double UPLOAD_TIMEOUT_SECONDS = 30;
    // The install's id, made at the first start and kept with the stored settings, so a new data
    // folder is a new install.
    static constexpr const char* STORED_INSTALL = "GW.Install";
    // The player's choice whether usage events are shared: "on" (also when absent) or "off".
    static constexpr const char* STORED_USAGE_EVENTS = "GW.UsageEvents";
    // The content build in the envelope comes from this remote configuration value.
    static constexpr const char* REMOTE_CONTENT_BUILD = "content_build";

    // "linux-x86_64", "linux-aarch64", ...: the system and processor this build runs on.
    static std::string PlatformName();
    // "Gloamwick/<version> (<platform>)".
    static std::string UserAgent();
    // A random (version 4) UUID in its lower-case text form.
    static std::string NewUuid();

    // A queue left by an earlier launch goes up at once.
    explicit AnalyticsClient(Engine::Runtime& runtime);
    ~AnalyticsClient();
    AnalyticsClient(const AnalyticsClient&) = delete;
    AnalyticsClient& operator=(const AnalyticsClient&) = delete;

    // Names are cut to 40 characters, the list to 25 parameters, values to 100 characters; each
    // kind of cut is logged once per event and parameter.
    void LogEvent(std::string_view name, const std::vector<AnalyticsParameter>& parameters);
    void LogAppOpen();

    // Uploads at the next chance instead of waiting for the batch delay or the retry pause.
    void Flush();
    void SetQueueLimitBytes(size_t bytes);
    // The language the player reads in; events queued from now on carry it. Until set, the
    // system language.
    void SetLanguage(std::string language);
    // The build of the library the player reads; until it is told, the envelope gives the
    // build the remote configuration names.
    void SetContentBuild(int64_t build);
    // Off: nothing is queued or sent from now on, the queue is emptied and a running upload
    // abandoned; the choice is kept with the stored settings for the next starts.
    void SetSharing(Sharing sharing);
    Sharing GetSharing() const { return m_sharing; }
    const std::string& Install() const { return m_install; }
    const std::string& Session() const { return m_session; }

    // The queued events as the collector will see them, oldest first.
    std::vector<std::string> QueuedEvents() const;
    size_t QueuedCount() const { return m_queue.size(); }
    bool IsUploading() const { return m_request != nullptr; }
    // Finished upload attempts, failed or not.
    int UploadAttempts() const { return m_attempts; }

    // Called once per frame by the runtime hook.
    void Poll();

private:
    Engine::Runtime& m_runtime;

    struct Entry {
        uint64_t Seq;
        std::string Json;
        // The envelope as JSON text: events go up together only when theirs are the same.
        std::string Envelope;
    };

    void Push(std::string json);
    std::string Envelope() const;
    void LoadQueue();
    void SaveQueue() const;
    void LogOnce(const std::string& key, const std::string& message);
    void StartUpload();
    void FinishUpload();
    int64_t Now() const;

    std::filesystem::path m_queueFile;
    std::deque<Entry> m_queue;
    size_t m_queueBytes = 0;
    size_t m_queueLimit = DEFAULT_QUEUE_LIMIT_BYTES;
    uint64_t m_nextSeq = 1;
    std::set<std::string> m_logged;
    std::string m_install;
    std::string m_session;
    std::string m_language;
    std::optional<int64_t> m_contentBuild;
    Sharing m_sharing = Sharing::On;

    std::shared_ptr<Engine::HttpRequest> m_request;
    uint64_t m_batchLastSeq = 0;
    int64_t m_nextAttempt = 0;
    bool m_failing = false;
    int m_attempts = 0;
};

}  // namespace GW
