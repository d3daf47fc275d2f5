/*
 * Turns usage events into JSON texts, holds them in a queue limited by bytes and mirrored to a
 * file, and posts them in batches. LogEvent builds an event and Push stores it with a rising
 * sequence number and a snapshot of the envelope; Poll then either starts an upload or deals with
 * a finished one, so at most one request runs at a time. A batch stays in the queue while it
 * travels, and m_batchLastSeq remembers where it ends. Code that adds or removes entries must keep
 * m_queueBytes in step; it counts the event texts, not their envelopes.
 */
#include "platform/AnalyticsClient.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>
#include <random>

#include "base/Files.h"
#include "engine/Clock.h"
#include "engine/DataFile.h"
#include "engine/HttpClient.h"
#include "engine/Log.h"
#include "engine/Platform.h"
#include "engine/Runtime.h"
#include "platform/BuildSettings.h"
#include "platform/RemoteConfig.h"

namespace GW {

namespace {

// Cuts text to at most maxChars UTF-8 characters, never inside one; true when it cut.
bool CutUtf8(std::string& text, size_t maxChars) {
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            continue;  // A continuation byte belongs to the character before it.
        // Checked only at the first byte of a character, so the cut falls on a boundary. With
        // maxChars 2, "aéb" (4 bytes) reaches 'b' at i = 3 with two characters counted and is
        // resized to 3 bytes, "aé".
        if (chars == maxChars) {
            text.resize(i);
            return true;
        }
        ++chars;
    }
    return false;
}

// ISO 8601 in UTC to the millisecond: "2024-05-01T12:00:00.123Z".
std::string UtcText(std::chrono::system_clock::time_point t) {
    auto ms = std::chrono::floor<std::chrono::milliseconds>(t.time_since_epoch()).count();
    // Integer division rounds toward zero, so times before 1970 need the shift by 999 to round
    // down. For ms = -1 this gives second -1, and the milliseconds below come out as -1 + 1000 =
    // 999 instead of a negative number.
    auto seconds = static_cast<std::time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    char buffer[40];
    size_t n = std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S", &tm);
    // strftime's count leaves out the terminator, so the fraction starts on top of it and the two
    // parts form one string.
    std::snprintf(buffer + n, sizeof buffer - n, ".%03dZ", static_cast<int>(ms - seconds * 1000));
    return buffer;
}

// Indent -1 writes compact text with nothing after the closing brace. StartUpload and SaveQueue
// rely on that when they cut off the last character to add another member.
std::string Dump(const nlohmann::ordered_json& doc) {
    // Values come from content and callers: invalid UTF-8 is written as U+FFFD, never thrown.
    return doc.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Accepts the form NewUuid writes: 32 lower-case hex digits and 4 dashes. The version and variant
// digits are not checked, and upper-case digits are refused.
bool IsUuid(const std::string& text) {
    if (text.size() != 36)
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        char c = text[i];
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

}  // namespace

// Chosen when the program is compiled, not when it runs: a 32-bit x86 build reports "-x86" on a
// 64-bit system too.
std::string AnalyticsClient::PlatformName() {
#if defined(__linux__)
    std::string system = "linux";
#elif defined(_WIN32)
    std::string system = "windows";
#elif defined(__APPLE__)
    std::string system = "macos";
#else
    std::string system = "unknown";
#endif
#if defined(__x86_64__) || defined(_M_X64)
    return system + "-x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
    return system + "-aarch64";
#elif defined(__arm__)
    return system + "-arm";
#elif defined(__i386__)
    return system + "-x86";
#else
    return system + "-unknown";
#endif
}

std::string AnalyticsClient::UserAgent() {
    return "Gloamwick/" + Engine::Platform::AppVersion() + " (" + PlatformName() + ")";
}

std::string AnalyticsClient::NewUuid() {
    // Not the app's seeded random source: two installs started in the same second, or tests
    // that seed it, must still get different ids.
    static thread_local std::mt19937_64 random{[] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }()};
    uint64_t high = random(), low = random();
    // Bits 12 to 15 print as the first digit of the third group: a low half of 0xABCD becomes
    // 0x4BCD.
    high = (high & ~0xF000ull) | 0x4000ull;                // version 4
    // Only the top two bits are fixed, so the fourth group begins with 8, 9, a or b: 0xFFFF
    // becomes 0xBFFF.
    low = (low & ~(0xC000ull << 48)) | (0x8000ull << 48);  // variant 10xx
    // 36 characters and the terminator.
    char text[37];
    std::snprintf(text, sizeof text, "%08x-%04x-%04x-%04x-%012llx",
                  static_cast<unsigned>(high >> 32), static_cast<unsigned>((high >> 16) & 0xFFFF),
                  static_cast<unsigned>(high & 0xFFFF), static_cast<unsigned>(low >> 48),
                  static_cast<unsigned long long>(low & 0xFFFFFFFFFFFFull));
    return text;
}

AnalyticsClient::AnalyticsClient(Engine::Runtime& runtime) : m_runtime(runtime) {
    const auto& folder = Engine::Platform::DataFolder();
    if (!folder.empty())
        m_queueFile = folder / QUEUE_FILE;
    auto& store = Engine::Platform::Store();
    m_install = store.GetString(STORED_INSTALL);
    // Covers the first start as well as a stored text that is not in the expected form; either way
    // the new id is written back so later starts find it.
    if (!IsUuid(m_install)) {
        m_install = NewUuid();
        store.SetString(STORED_INSTALL, m_install);
    }
    // The install id, the session and the language must be set before LoadQueue, which builds an
    // envelope from them for entries that have none.
    m_session = NewUuid();
    m_language = Engine::Platform::SystemLanguage();
    // Any stored text other than "off" leaves sharing on.
    if (store.GetString(STORED_USAGE_EVENTS) == "off") {
        m_sharing = Sharing::Off;
        // A queue left from before the player said no is not sent either.
        SaveQueue();
    } else {
        LoadQueue();
    }
    m_nextAttempt = Now();
}

AnalyticsClient::~AnalyticsClient() {
    // The batch was never taken out of the queue or its file, so a later launch can send it again
    // under the same event ids.
    if (m_request)
        m_request->Abort();
}

int64_t AnalyticsClient::Now() const {
    return m_runtime.TimeNanos();
}

void AnalyticsClient::LogOnce(const std::string& key, const std::string& message) {
    // insert reports true only for a new key. Callers start their keys with the kind of message
    // and a line break, so that a name and a parameter message about the same event do not silence
    // each other.
    if (m_logged.insert(key).second)
        Engine::Log::Error(message);
}

void AnalyticsClient::LogEvent(std::string_view name,
                               const std::vector<AnalyticsParameter>& parameters) {
    if (m_sharing == Sharing::Off)
        return;
    // A copy to cut; the log key below uses the full name, so two long names that are cut to the
    // same text are each reported.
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
    // The object always has members, which matters later: SaveQueue appends ",\"envelope\"" to its
    // text, and that is valid JSON only after another member.
    nlohmann::ordered_json event;
    event["id"] = NewUuid();
    event["name"] = eventName;
    event["time"] = UtcText(Engine::Platform::UtcNow());
    event["params"] = std::move(params);
    Push(Dump(event));
}

void AnalyticsClient::SetSharing(Sharing sharing) {
    if (sharing == m_sharing)
        return;
    m_sharing = sharing;
    Engine::Platform::Store().SetString(STORED_USAGE_EVENTS, sharing == Sharing::On ? "on" : "off");
    // Turning sharing on has nothing to restore: the queue was emptied, or never loaded, while it
    // was off.
    if (sharing == Sharing::On)
        return;
    // The pointer is cleared before the abort, so Poll never sees the abandoned request as
    // finished and it does not count as an attempt.
    if (m_request)
        std::exchange(m_request, nullptr)->Abort();
    m_queue.clear();
    m_queueBytes = 0;
    m_failing = false;
    SaveQueue();
}

void AnalyticsClient::SetLanguage(std::string language) {
    m_language = std::move(language);
}

void AnalyticsClient::SetContentBuild(int64_t build) {
    m_contentBuild = build;
}

std::string AnalyticsClient::Envelope() const {
    // Stays 0 when no build was set and the remote configuration gives none.
    int64_t contentBuild = m_contentBuild.value_or(0);
    if (auto* config = m_runtime.Find<RemoteConfig>(); config && !m_contentBuild) {
        std::string text = config->GetString(REMOTE_CONTENT_BUILD);
        // On text that does not start with a number, or a number out of range, from_chars leaves
        // contentBuild at 0. Digits followed by other text still count: "12b" gives 12.
        std::from_chars(text.data(), text.data() + text.size(), contentBuild);
    }
    // StartUpload compares envelopes as text, so the members must be written in a fixed order;
    // equal values then give equal texts, also after a reload from the file.
    nlohmann::ordered_json envelope;
    envelope["install"] = m_install;
    envelope["session"] = m_session;
    envelope["app_version"] = Engine::Platform::AppVersion();
    envelope["platform"] = PlatformName();
    envelope["language"] = m_language;
    envelope["content_build"] = contentBuild;
    return Dump(envelope);
}

void AnalyticsClient::LogAppOpen() {
    LogEvent(EVENT_APP_OPEN, {});
}

void AnalyticsClient::Push(std::string json) {
    // Only the event that ends an empty queue sets the batch delay; later ones do not push it
    // back. A first event at 10 s is due at 12 s, and one at 11 s leaves that as it is. While
    // uploads fail, the retry time stands.
    bool wasEmpty = m_queue.empty();
    m_queueBytes += json.size();
    m_queue.push_back({m_nextSeq++, std::move(json), Envelope()});
    // Trimming comes after the append, so an event that is larger than the whole limit is dropped
    // itself, along with everything before it.
    SetQueueLimitBytes(m_queueLimit);
    SaveQueue();
    // Give events that come close together the chance to share one upload.
    if (wasEmpty && !m_failing)
        m_nextAttempt =
            std::max(m_nextAttempt, Now() + Engine::SecondsToNanos(BATCH_DELAY_SECONDS));
}

// Also the trimming step of Push and LoadQueue. With a limit of 100 and events of 40, 40 and 30
// bytes, the sum of 110 drops the first and leaves 70. It changes only the queue in memory; those
// two callers write the file afterwards.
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

// Poll's other conditions still hold: sharing on, a queued event and an address. During a running
// upload this only clears the wait, and a failure of that upload sets the retry pause again.
void AnalyticsClient::Flush() {
    m_nextAttempt = Now();
    if (!m_request)
        Poll();
}

void AnalyticsClient::Poll() {
    if (m_request) {
        if (m_request->IsDone())
            FinishUpload();
        // Finishing one upload and starting the next take two calls, even when more events are
        // waiting.
        return;
    }
    if (m_sharing == Sharing::On && !m_queue.empty() && Now() >= m_nextAttempt &&
        !BuildSettings::Current().AnalyticsUrl().empty())
        StartUpload();
}

void AnalyticsClient::StartUpload() {
    std::string events;
    size_t n = 0;
    // Needs a queue that is not empty, which Poll has checked. The reference stays valid because
    // nothing here changes the queue.
    const std::string& envelope = m_queue.front().Envelope;
    for (auto& e : m_queue) {
        // Stops at the first different envelope instead of skipping it, so a batch is an unbroken
        // run from the front. Envelopes A, A, B, A go up as three batches: two events, one, and
        // one.
        if (n == MAX_BATCH_EVENTS || e.Envelope != envelope)
            break;
        if (n++ > 0)
            events += ',';
        events += e.Json;
        m_batchLastSeq = e.Seq;
    }
    Engine::HttpRequestOptions options;
    options.TimeoutSeconds = UPLOAD_TIMEOUT_SECONDS;
    options.Headers.push_back("Content-Type: application/json");
    options.Headers.push_back("User-Agent: " + UserAgent());
    // The envelope's text ends with "}": the events join it as its last member.
    options.Body = envelope.substr(0, envelope.size() - 1) + ",\"events\":[" + events + "]}";
    m_request = m_runtime.Get<Engine::HttpClient>().Send(
        Engine::HttpMethod::Post, BuildSettings::Current().AnalyticsUrl(), std::move(options));
}

void AnalyticsClient::FinishUpload() {
    // Taken out of the member first, so that on every path below the next Poll is free to start
    // another upload.
    auto request = std::exchange(m_request, nullptr);
    ++m_attempts;
    const long status = request->Status();
    // A redirect that was not followed with the body (or any other answer outside 2xx) proves
    // nothing was stored: the batch stays.
    const bool stored = request->IsSuccess() && status >= 200 && status < 300;
    // For example, 400 drops the batch, while 429 and 503 fall through to the retry below.
    if (!request->IsSuccess() && status >= 400 && status < 500 && status != 408 && status != 429) {
        // The collector will refuse the same batch every time: drop it instead of retrying for
        // ever. (408 and 429 mean "later", like a server error or no network.)
        size_t dropped = 0;
        // Goes by sequence number, not by a count, because the limit may have removed events
        // meanwhile. If batch 1 to 5 lost 1 and 2 during the upload, this removes 3 to 5 and
        // leaves 6.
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
    if (!stored) {
        if (!m_failing)
            Engine::Log::Info(
                "Analytics: upload failed (" +
                (request->Error().empty() ? "status " + std::to_string(status) : request->Error()) +
                "); the events stay queued");
        // Silences the log for further failures in a row and keeps Push from moving the retry
        // time.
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
    // If the program ends before this write, the stored events are loaded and sent again; their
    // unchanged ids let the collector recognise them.
    SaveQueue();
    m_nextAttempt = Now();
}

void AnalyticsClient::LoadQueue() {
    if (m_queueFile.empty())
        return;
    // The file holds at most the queue's cap of events, each with the envelope it was queued
    // under (a few hundred bytes, more than a small event itself), and what joins them.
    const size_t maxFileBytes = 6 * m_queueLimit + 16 * 1024;
    // Ordered, so a reloaded event keeps the shape it was logged with.
    auto read = Engine::ReadDataJson<nlohmann::ordered_json>(m_queueFile, maxFileBytes);
    if (read.Status == Engine::DataFileStatus::Missing)
        return;
    if (read.Status == Engine::DataFileStatus::Damaged || !read.Doc.is_array()) {
        Engine::SetDamagedFileAside(m_queueFile, "Analytics: the queue file",
                                    read.Problem.empty() ? "not a list" : read.Problem);
        return;
    }
    // Each event is kept with the envelope it was queued under; one of an older queue without
    // it goes up under this start's.
    const std::string current = Envelope();
    for (auto& event : read.Doc) {
        // Entries without a name are skipped. The check also ensures that an event still has a
        // member once its envelope is taken out, as SaveQueue needs.
        if (!event.is_object() || !event.contains("name"))
            continue;
        std::string envelope = current;
        if (auto it = event.find("envelope"); it != event.end()) {
            if (it->is_object())
                envelope = Dump(*it);
            // Must happen before the event is dumped; otherwise the envelope would be uploaded
            // inside the event and written twice by the next SaveQueue.
            event.erase(it);
        }
        if (!event.contains("id"))
            event["id"] = NewUuid();
        std::string json = Dump(event);
        m_queueBytes += json.size();
        // Sequence numbers are not stored; file order gives new ones, so they rise from the front
        // of the queue as the removal loops expect.
        m_queue.push_back({m_nextSeq++, std::move(json), std::move(envelope)});
    }
    // The file is rewritten only if the limit dropped something.
    const size_t loaded = m_queue.size();
    SetQueueLimitBytes(m_queueLimit);
    if (m_queue.size() != loaded)
        SaveQueue();
}

// Rewrites the whole list each time; an empty queue leaves "[]", which is how sent or refused
// events leave the file.
void AnalyticsClient::SaveQueue() const {
    if (m_queueFile.empty())
        return;
    std::string text = "[";
    for (size_t i = 0; i < m_queue.size(); ++i) {
        if (i > 0)
            text += ",\n";
        // The event's text ends with "}": its envelope joins it as its last member.
        const std::string& json = m_queue[i].Json;
        // Cuts the final brace: {"id":"x"} becomes {"id":"x","envelope":{...}}. LoadQueue takes
        // this member out again.
        text.append(json, 0, json.size() - 1);
        text += ",\"envelope\":" + m_queue[i].Envelope + "}";
    }
    text += "]\n";
    if (auto written = Base::WriteFileAtomically(m_queueFile, text); !written)
        Engine::Log::Error("Analytics: cannot keep the event queue: " + written.Error().Text());
}

}  // namespace GW
