#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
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
// Upload body: {"app_version": "...", "events": [{"name": "...", "time": "2024-05-01T12:00:00Z",
//               "params": [{"name": "...", "value": "..."}, ...]}, ...]}
//
// A service of the runtime (Runtime::Get<AnalyticsClient>()), uploading as that runtime polls it;
// the queue file carries events across runtimes and launches.
class AnalyticsClient {
public:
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
    };

    void Push(std::string json);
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

    std::shared_ptr<Engine::HttpRequest> m_request;
    uint64_t m_batchLastSeq = 0;
    int64_t m_nextAttempt = 0;
    bool m_failing = false;
    int m_attempts = 0;
};

}  // namespace GW
