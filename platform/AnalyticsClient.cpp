#include "platform/AnalyticsClient.h"

#include <algorithm>
#include <ctime>
#include <nlohmann/json.hpp>

#include "base/Files.h"
#include "engine/Clock.h"
#include "engine/DataFile.h"
#include "engine/HttpClient.h"
#include "engine/Log.h"
#include "engine/Platform.h"
#include "engine/Runtime.h"
#include "platform/BuildSettings.h"

namespace GW {

namespace {

// Cuts text to at most maxChars UTF-8 characters, never inside one; true when it cut.
bool CutUtf8(std::string& text, size_t maxChars) {
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            continue;  // A continuation byte belongs to the character before it.
        if (chars == maxChars) {
            text.resize(i);
            return true;
        }
        ++chars;
    }
    return false;
}

std::string UtcText(std::chrono::system_clock::time_point t) {
    std::time_t seconds = std::chrono::system_clock::to_time_t(t);
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buffer;
}

}  // namespace

AnalyticsClient::AnalyticsClient(Engine::Runtime& runtime) : m_runtime(runtime) {
    const auto& folder = Engine::Platform::DataFolder();
    if (!folder.empty())
        m_queueFile = folder / QUEUE_FILE;
    LoadQueue();
    m_nextAttempt = Now();
}

AnalyticsClient::~AnalyticsClient() {
    if (m_request)
        m_request->Abort();
}

int64_t AnalyticsClient::Now() const {
    return m_runtime.TimeNanos();
}

void AnalyticsClient::LogOnce(const std::string& key, const std::string& message) {
    if (m_logged.insert(key).second)
        Engine::Log::Error(message);
}

void AnalyticsClient::LogEvent(std::string_view name,
                               const std::vector<AnalyticsParameter>& parameters) {
    std::string eventName(name);
    if (CutUtf8(eventName, MAX_EVENT_NAME_LENGTH))
        LogOnce("name\n" + std::string(name), "Analytics: event name '" + std::string(name) +
                                                  "' is longer than " +
                                                  std::to_string(MAX_EVENT_NAME_LENGTH) +
                                                  " characters; cut to '" + eventName + "'");
    size_t count = parameters.size();
    if (count > MAX_PARAMETERS) {
        LogOnce("params\n" + eventName, "Analytics: event '" + eventName + "' has " +
                                            std::to_string(count) + " parameters; only the first " +
                                            std::to_string(MAX_PARAMETERS) + " are kept");
        count = MAX_PARAMETERS;
    }
    nlohmann::ordered_json params = nlohmann::ordered_json::array();
    for (size_t i = 0; i < count; ++i) {
        std::string value = parameters[i].Value;
        if (CutUtf8(value, MAX_VALUE_LENGTH))
            LogOnce("value\n" + eventName + "\n" + parameters[i].Name,
                    "Analytics: value of parameter '" + parameters[i].Name + "' of event '" +
                        eventName + "' is longer than " + std::to_string(MAX_VALUE_LENGTH) +
                        " characters; cut");
        nlohmann::ordered_json param;
        param["name"] = parameters[i].Name;
        param["value"] = std::move(value);
        params.push_back(std::move(param));
    }
    nlohmann::ordered_json event;
    event["name"] = eventName;
    event["time"] = UtcText(Engine::Platform::UtcNow());
    event["params"] = std::move(params);
    // Values come from content and callers: invalid UTF-8 is written as U+FFFD, never thrown.
    Push(event.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

void AnalyticsClient::LogAppOpen() {
    LogEvent(EVENT_APP_OPEN, {});
}

void AnalyticsClient::Push(std::string json) {
    bool wasEmpty = m_queue.empty();
    m_queueBytes += json.size();
    m_queue.push_back({m_nextSeq++, std::move(json)});
    SetQueueLimitBytes(m_queueLimit);
    SaveQueue();
    // Give events that come close together the chance to share one upload.
    if (wasEmpty && !m_failing)
        m_nextAttempt =
            std::max(m_nextAttempt, Now() + Engine::SecondsToNanos(BATCH_DELAY_SECONDS));
}

void AnalyticsClient::SetQueueLimitBytes(size_t bytes) {
    m_queueLimit = bytes;
    size_t dropped = 0;
    while (m_queueBytes > m_queueLimit && !m_queue.empty()) {
        m_queueBytes -= m_queue.front().Json.size();
        m_queue.pop_front();
        ++dropped;
    }
    if (dropped > 0)
        Engine::Log::Error("Analytics: the event queue is full; dropped the " +
                           std::to_string(dropped) + " oldest event(s)");
}

std::vector<std::string> AnalyticsClient::QueuedEvents() const {
    std::vector<std::string> out;
    for (auto& e : m_queue)
        out.push_back(e.Json);
    return out;
}

void AnalyticsClient::Flush() {
    m_nextAttempt = Now();
    if (!m_request)
        Poll();
}

void AnalyticsClient::Poll() {
    if (m_request) {
        if (m_request->IsDone())
            FinishUpload();
        return;
    }
    if (!m_queue.empty() && Now() >= m_nextAttempt &&
        !BuildSettings::Current().AnalyticsUrl().empty())
        StartUpload();
}

void AnalyticsClient::StartUpload() {
    std::string events;
    size_t n = 0;
    for (auto& e : m_queue) {
        if (n == MAX_BATCH_EVENTS)
            break;
        if (n++ > 0)
            events += ',';
        events += e.Json;
        m_batchLastSeq = e.Seq;
    }
    Engine::HttpRequestOptions options;
    options.TimeoutSeconds = UPLOAD_TIMEOUT_SECONDS;
    options.Headers.push_back("Content-Type: application/json");
    options.Body = "{\"app_version\":" +
                   nlohmann::json(Engine::Platform::AppVersion())
                       .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
                   ",\"events\":[" + events + "]}";
    m_request = m_runtime.Get<Engine::HttpClient>().Send(
        Engine::HttpMethod::Post, BuildSettings::Current().AnalyticsUrl(), std::move(options));
}

void AnalyticsClient::FinishUpload() {
    auto request = std::exchange(m_request, nullptr);
    ++m_attempts;
    const long status = request->Status();
    if (!request->IsSuccess() && status >= 400 && status < 500 && status != 408 && status != 429) {
        // The collector will refuse the same batch every time: drop it instead of retrying for
        // ever. (408 and 429 mean "later", like a server error or no network.)
        size_t dropped = 0;
        while (!m_queue.empty() && m_queue.front().Seq <= m_batchLastSeq) {
            m_queueBytes -= m_queue.front().Json.size();
            m_queue.pop_front();
            ++dropped;
        }
        Engine::Log::Error("Analytics: the collector refused an upload (" + request->Error() +
                           "); dropped its " + std::to_string(dropped) + " event(s)");
        SaveQueue();
        m_failing = false;
        m_nextAttempt = Now();
        return;
    }
    if (!request->IsSuccess()) {
        if (!m_failing)
            Engine::Log::Info("Analytics: upload failed (" + request->Error() +
                              "); the events stay queued");
        m_failing = true;
        m_nextAttempt = Now() + Engine::SecondsToNanos(RETRY_SECONDS);
        return;
    }
    m_failing = false;
    // Events dropped from a full queue during the upload are gone already.
    while (!m_queue.empty() && m_queue.front().Seq <= m_batchLastSeq) {
        m_queueBytes -= m_queue.front().Json.size();
        m_queue.pop_front();
    }
    SaveQueue();
    m_nextAttempt = Now();
}

void AnalyticsClient::LoadQueue() {
    if (m_queueFile.empty())
        return;
    // The file holds at most the queue's cap of events plus a separator between two of them.
    const size_t maxFileBytes = 2 * m_queueLimit + 16;
    // Ordered, so a reloaded event keeps the shape it was logged with.
    auto read = Engine::ReadDataJson<nlohmann::ordered_json>(m_queueFile, maxFileBytes);
    if (read.Status == Engine::DataFileStatus::Missing)
        return;
    if (read.Status == Engine::DataFileStatus::Damaged || !read.Doc.is_array()) {
        Engine::SetDamagedFileAside(m_queueFile, "Analytics: the queue file",
                                    read.Problem.empty() ? "not a list" : read.Problem);
        return;
    }
    for (auto& event : read.Doc)
        if (event.is_object() && event.contains("name")) {
            std::string json =
                event.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
            m_queueBytes += json.size();
            m_queue.push_back({m_nextSeq++, std::move(json)});
        }
    const size_t loaded = m_queue.size();
    SetQueueLimitBytes(m_queueLimit);
    if (m_queue.size() != loaded)
        SaveQueue();
}

void AnalyticsClient::SaveQueue() const {
    if (m_queueFile.empty())
        return;
    std::string text = "[";
    for (size_t i = 0; i < m_queue.size(); ++i) {
        if (i > 0)
            text += ",\n";
        text += m_queue[i].Json;
    }
    text += "]\n";
    if (auto written = Base::WriteFileAtomically(m_queueFile, text); !written)
        Engine::Log::Error("Analytics: cannot keep the event queue: " + written.Error().Text());
}

}  // namespace GW
