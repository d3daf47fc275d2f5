#include "engine/HttpClient.h"

#include <curl/curl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "engine/Clock.h"
#include "engine/Runtime.h"

namespace Engine {

namespace {

using SteadyClock = std::chrono::steady_clock;

// A Content-Length above this is not trusted for reserving memory up front; the body then grows.
constexpr curl_off_t MAX_RESERVE_BYTES = curl_off_t(1) << 30;

// One read per transfer and perform call: a bigger buffer moves more per call on a fast link.
constexpr long RECEIVE_BUFFER_BYTES = 512 * 1024;
// stdio's default buffer is a few KiB; small reads are gathered into fewer writes.
constexpr size_t FILE_BUFFER_BYTES = 256 * 1024;
// Poll keeps performing while data arrives, but never longer than this in one frame.
constexpr auto POLL_BUDGET = std::chrono::milliseconds(4);

std::string SecondsText(double seconds) {
    std::ostringstream out;
    out << seconds;
    return out.str();
}

std::string TooLargeText(uint64_t maxBytes) {
    return "The response is larger than the " + std::to_string(maxBytes) + " bytes allowed";
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// "bytes 1000-1999/2000" starts at 1000.
bool RangeStartsAt(const std::string& contentRange, uint64_t offset) {
    unsigned long long start = 0;
    return std::sscanf(contentRange.c_str(), "bytes %llu-", &start) == 1 && start == offset;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

std::string InsecureUrlRefusal(const std::string& url) {
    std::unique_ptr<CURLU, void (*)(CURLU*)> parsed(curl_url(), &curl_url_cleanup);
    // Parsed as curl reads it, a missing scheme guessed as curl guesses it ("cdn.example/x" is
    // plain http); what curl cannot parse it will not fetch either.
    if (!parsed ||
        curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), CURLU_GUESS_SCHEME) != CURLUE_OK)
        return {};
    char* schemePart = nullptr;
    char* hostPart = nullptr;
    curl_url_get(parsed.get(), CURLUPART_SCHEME, &schemePart, 0);
    curl_url_get(parsed.get(), CURLUPART_HOST, &hostPart, 0);
    const std::string scheme = schemePart ? schemePart : "";
    std::string host = hostPart ? hostPart : "";
    curl_free(schemePart);
    curl_free(hostPart);
    if (!EqualsIgnoringCase(scheme, "http"))
        return {};
    for (char& c : host)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    unsigned a = 0, b = 0, c = 0, d = 0;
    char end = 0;
    const bool loopbackV4 = std::sscanf(host.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &end) == 4 &&
                            a == 127 && b < 256 && c < 256 && d < 256;
    if (host == "localhost" || host == "[::1]" || loopbackV4)
        return {};
    return "Plain http to " + host +
           " is refused: require_https allows it only to this device's own addresses (127.0.0.1, "
           "::1, localhost); use an https address";
}

struct HttpRequest::Transfer {
    CURL* Easy = nullptr;
    curl_slist* Headers = nullptr;
    std::string PostBody;
    std::filesystem::path BodyFile;
    std::FILE* File = nullptr;
    std::unique_ptr<char[]> FileBuffer;
    std::string FileError;
    // Why the client itself stopped the transfer (a body too large, a range that does not fit).
    std::string AbortReason;
    std::optional<uint64_t> MaxBody;
    uint64_t ResumeFrom = 0;
    std::function<void(const HttpRequest&)> OnResponseHeaders;
    std::function<void(const char*, size_t)> OnBodyBytes;
    uint64_t Received = 0;
    bool SawFirstByte = false;
    double StallSeconds = 0;
    SteadyClock::time_point LastActivity = SteadyClock::now();
    char ErrorBuffer[CURL_ERROR_SIZE] = {};

    ~Transfer() {
        if (File)
            std::fclose(File);
        if (Easy)
            curl_easy_cleanup(Easy);
        if (Headers)
            curl_slist_free_all(Headers);
    }
};

HttpRequest::~HttpRequest() = default;

std::string HttpRequest::ResponseHeader(std::string_view name) const {
    for (auto& [key, value] : m_responseHeaders)
        if (EqualsIgnoreCase(key, name))
            return value;
    return {};
}

void HttpRequest::Abort() {
    if (m_done)
        return;
    m_client->Finish(*this, "aborted");
}

// Static trampolines for curl; they see the request through the user pointer.
struct HttpCallbacks {
    static bool OpenBodyFile(HttpRequest& request) {
        auto& t = *request.m_transfer;
        if (t.ResumeFrom > 0 && request.m_status == 206) {
            if (!OpenForAppending(t))
                return false;
        } else {
            t.File = std::fopen(t.BodyFile.c_str(), "wb");
        }
        if (!t.File) {
            t.FileError =
                "Couldn't open " + t.BodyFile.string() + " for writing: " + std::strerror(errno);
            return false;
        }
        t.FileBuffer = std::make_unique<char[]>(FILE_BUFFER_BYTES);
        std::setvbuf(t.File, t.FileBuffer.get(), _IOFBF, FILE_BUFFER_BYTES);
        return true;
    }

    // The rest of a body goes after the first ResumeFrom bytes, and nothing else stays there.
    static bool OpenForAppending(HttpRequest::Transfer& t) {
        t.File = std::fopen(t.BodyFile.c_str(), "r+b");
        if (!t.File)
            return true;  // reported by the caller
        struct stat info {};
        const int fd = ::fileno(t.File);
        if (::fstat(fd, &info) != 0 || static_cast<uint64_t>(info.st_size) < t.ResumeFrom) {
            t.FileError = "Couldn't resume " + t.BodyFile.string() + ": it holds fewer than " +
                          std::to_string(t.ResumeFrom) + " bytes";
            return false;
        }
        if (::ftruncate(fd, static_cast<off_t>(t.ResumeFrom)) != 0 ||
            ::fseeko(t.File, 0, SEEK_END) != 0) {
            t.FileError = "Couldn't resume " + t.BodyFile.string() + ": " + std::strerror(errno);
            return false;
        }
        return true;
    }

    static size_t Write(char* data, size_t size, size_t count, void* user) {
        auto& request = *static_cast<HttpRequest*>(user);
        auto& t = *request.m_transfer;
        size_t bytes = size * count;
        t.LastActivity = SteadyClock::now();
        if (!t.SawFirstByte) {
            t.SawFirstByte = true;
            curl_off_t length = -1;
            if (curl_easy_getinfo(t.Easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK)
                request.m_contentLength = length;
            // Growing a string chunk by chunk costs whole frames on big bodies: size it once.
            if (t.BodyFile.empty() && length > 0 && length <= MAX_RESERVE_BYTES)
                request.m_body.reserve(static_cast<size_t>(length));
        }
        // Checked before writing, so not one byte past the limit reaches the body.
        const uint64_t before = t.ResumeFrom > 0 && request.m_status == 206 ? t.ResumeFrom : 0;
        if (t.MaxBody && before + t.Received + bytes > *t.MaxBody) {
            t.AbortReason = TooLargeText(*t.MaxBody);
            request.m_bodyTooLarge = true;
            return 0;
        }
        if (!t.BodyFile.empty()) {
            if (!t.File && !OpenBodyFile(request))
                return 0;
            if (std::fwrite(data, 1, bytes, t.File) != bytes) {
                t.FileError = "Couldn't write " + t.BodyFile.string() + ": " + std::strerror(errno);
                return 0;
            }
        } else {
            request.m_body.append(data, bytes);
        }
        if (t.OnBodyBytes)
            t.OnBodyBytes(data, bytes);
        t.Received += bytes;
        return bytes;
    }

    static size_t Header(char* data, size_t size, size_t count, void* user) {
        auto& request = *static_cast<HttpRequest*>(user);
        auto& t = *request.m_transfer;
        const size_t bytes = size * count;
        t.LastActivity = SteadyClock::now();
        const std::string_view line(data, bytes);
        if (line != "\r\n" && line != "\n")
            return bytes;
        // The end of one response's headers (there is one per redirect); curl has kept them.
        long status = 0;
        curl_easy_getinfo(t.Easy, CURLINFO_RESPONSE_CODE, &status);
        if (status < 200)
            return bytes;
        request.m_status = status;
        request.m_responseHeaders.clear();
        curl_header* previous = nullptr;
        while (curl_header* header = curl_easy_nextheader(t.Easy, CURLH_HEADER, -1, previous)) {
            request.m_responseHeaders.emplace_back(header->name, header->value);
            previous = header;
        }
        if (t.ResumeFrom > 0 && status == 206 &&
            !RangeStartsAt(request.ResponseHeader("Content-Range"), t.ResumeFrom)) {
            t.AbortReason = "The server answered the request for the bytes from " +
                            std::to_string(t.ResumeFrom) + " on with the range '" +
                            request.ResponseHeader("Content-Range") + "'";
            return 0;
        }
        // curl follows a redirect by itself; its headers are not the answer's.
        const bool redirect = status >= 300 && status < 400 && status != 304 &&
                              !request.ResponseHeader("Location").empty();
        if (t.OnResponseHeaders && !redirect)
            t.OnResponseHeaders(request);
        return bytes;
    }
};

HttpClient::HttpClient() {
    static bool curlReady = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
    (void)curlReady;
    m_multi = curl_multi_init();
}

HttpClient::HttpClient(Runtime& runtime) : HttpClient() {
    // The runtime polls its services before the updates; this is the second poll.
    runtime.AddHook(Runtime::Phase::AfterUpdate, [this] { Poll(); });
    runtime.SetFrameWaiter([this](Clock& clock, int64_t until) { WaitUntil(clock, until); });
}

void HttpClient::WaitUntil(Clock& clock, int64_t untilNanos) {
    // A manual clock stands still while curl waits: only real time can end a socket wait.
    while (clock.IsReal() && !m_active.empty()) {
        int64_t left = untilNanos - clock.NowNanos();
        if (left <= 0)
            return;
        int ms = static_cast<int>(std::min<int64_t>((left + 999999) / 1000000, 1000));
        curl_multi_poll(static_cast<CURLM*>(m_multi), nullptr, 0, ms, nullptr);
        Poll();
    }
    clock.SleepUntil(untilNanos);
}

HttpClient::~HttpClient() {
    // Requests still running belong to the world that ends with this client: they never finish.
    AbortAll();
    curl_multi_cleanup(static_cast<CURLM*>(m_multi));
}

std::shared_ptr<HttpRequest> HttpClient::Send(HttpMethod method, const std::string& url,
                                              HttpRequestOptions options) {
    std::shared_ptr<HttpRequest> request(new HttpRequest());
    request->m_url = url;
    request->m_client = this;
    if (std::string refusal = options.RequireHttps ? InsecureUrlRefusal(url) : std::string();
        !refusal.empty()) {
        request->m_transfer = std::make_unique<HttpRequest::Transfer>();
        m_active.push_back(request);
        Finish(*request, std::move(refusal));
        return request;
    }
    request->m_transfer = std::make_unique<HttpRequest::Transfer>();
    auto& t = *request->m_transfer;
    t.BodyFile = std::move(options.BodyFile);
    t.StallSeconds = options.StallSeconds;
    t.MaxBody = options.MaxBodyBytes;
    t.ResumeFrom = t.BodyFile.empty() ? 0 : options.ResumeFrom;
    t.OnResponseHeaders = std::move(options.OnResponseHeaders);
    t.OnBodyBytes = std::move(options.OnBodyBytes);
    t.Easy = curl_easy_init();
    if (!t.Easy) {
        m_active.push_back(request);
        Finish(*request, "Couldn't create a transfer");
        return request;
    }
    CURL* easy = t.Easy;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PRIVATE, request.get());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t.ErrorBuffer);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &HttpCallbacks::Write);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, request.get());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &HttpCallbacks::Header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, request.get());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // Without this a 404 counts as a finished transfer; with it curl's text is the error text.
    curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    // URLs come from remote configuration: never let one reach files or other protocols.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // An address chosen to be https (or required to be) must not turn into plain http on the
    // way, where anyone on the path could answer.
    const bool https = url.size() >= 8 && EqualsIgnoringCase(url.substr(0, 8), "https://");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR,
                     https || options.RequireHttps ? "https" : "http,https");
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (options.MinBytesPerSecond > 0 && options.StallSeconds > 0) {
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT,
                         std::max(1L, static_cast<long>(std::ceil(options.MinBytesPerSecond))));
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME,
                         std::max(1L, std::lround(options.StallSeconds)));
    }
    // curl refuses at once when Content-Length announces more; the write callback catches a
    // body that was not announced.
    if (t.MaxBody && *t.MaxBody > 0)
        curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(*t.MaxBody));
    if (t.ResumeFrom > 0)
        options.Headers.push_back("Range: bytes=" + std::to_string(t.ResumeFrom) + "-");
    if (options.TimeoutSeconds > 0)
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS,
                         std::max(1L, std::lround(options.TimeoutSeconds * 1000)));
    switch (method) {
        case HttpMethod::Get:
            curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
            // Hosts and object stores may send a file with a Content-Encoding (gzip, br, ...)
            // whatever was asked; "" offers every encoding this curl decodes, and the body arrives
            // decoded. A HEAD has no body, and its Content-Length stays the file's own.
            curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
            curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, RECEIVE_BUFFER_BYTES);
            break;
        case HttpMethod::Head:
            curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
            break;
        case HttpMethod::Post:
            t.PostBody = std::move(options.Body);
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, t.PostBody.data());
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(t.PostBody.size()));
            // By default curl follows a 301, 302 or 303 with a GET without the body, whose answer
            // would pass for the POST's: resend the POST as it was.
            curl_easy_setopt(easy, CURLOPT_POSTREDIR, static_cast<long>(CURL_REDIR_POST_ALL));
            break;
    }
    for (auto& header : options.Headers)
        t.Headers = curl_slist_append(t.Headers, header.c_str());
    if (t.Headers)
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, t.Headers);

    m_active.push_back(request);
    if (CURLMcode rc = curl_multi_add_handle(static_cast<CURLM*>(m_multi), easy); rc != CURLM_OK) {
        // Finish must not remove a handle that was never added.
        curl_easy_cleanup(std::exchange(t.Easy, nullptr));
        Finish(*request, curl_multi_strerror(rc));
    }
    return request;
}

void HttpClient::Poll() {
    if (m_active.empty())
        return;
    auto* multi = static_cast<CURLM*>(m_multi);
    auto received = [this] {
        uint64_t total = 0;
        for (auto& request : m_active)
            total += request->m_transfer->Received;
        return total;
    };
    // Without waiting: perform again only while the last call moved body bytes (the sockets
    // still had data) and the frame's budget is not spent.
    auto deadline = SteadyClock::now() + POLL_BUDGET;
    int running = 0;
    for (;;) {
        uint64_t before = received();
        curl_multi_perform(multi, &running);
        if (running == 0 || received() == before || SteadyClock::now() >= deadline)
            break;
    }

    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
        if (msg->msg != CURLMSG_DONE)
            continue;
        char* priv = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &priv);
        auto* request = reinterpret_cast<HttpRequest*>(priv);
        if (!request || !request->m_transfer)
            continue;
        auto& t = *request->m_transfer;
        CURLcode result = msg->data.result;
        std::string error;
        if (result == CURLE_WRITE_ERROR && !t.FileError.empty()) {
            error = t.FileError;
            request->m_writeFailed = true;
        } else if (result == CURLE_WRITE_ERROR && !t.AbortReason.empty()) {
            error = t.AbortReason;
        } else if (result == CURLE_FILESIZE_EXCEEDED) {
            error = TooLargeText(t.MaxBody.value_or(0));
            request->m_bodyTooLarge = true;
        } else if (result != CURLE_OK) {
            error = t.ErrorBuffer[0] ? t.ErrorBuffer : curl_easy_strerror(result);
        }
        Finish(*request, std::move(error));
    }

    auto now = SteadyClock::now();
    std::vector<std::shared_ptr<HttpRequest>> stalled;
    for (auto& request : m_active) {
        auto& t = *request->m_transfer;
        request->m_bytesReceived = t.Received;
        if (request->m_contentLength < 0 && t.Easy) {
            curl_off_t length = -1;
            if (curl_easy_getinfo(t.Easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK)
                request->m_contentLength = length;
        }
        if (t.StallSeconds > 0 &&
            std::chrono::duration<double>(now - t.LastActivity).count() >= t.StallSeconds)
            stalled.push_back(request);
    }
    for (auto& request : stalled)
        Finish(*request, "Transfer stalled: no data received for " +
                             SecondsText(request->m_transfer->StallSeconds) + " seconds");
}

void HttpClient::Finish(HttpRequest& request, std::string error) {
    if (request.m_done)
        return;
    auto it = std::find_if(m_active.begin(), m_active.end(),
                           [&](auto& r) { return r.get() == &request; });
    // Keep the request alive until it is fully finished, even if this held the last reference.
    std::shared_ptr<HttpRequest> keep;
    if (it != m_active.end()) {
        keep = std::move(*it);
        m_active.erase(it);
    }
    auto& t = *request.m_transfer;
    if (t.Easy) {
        long status = 0;
        if (curl_easy_getinfo(t.Easy, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK)
            request.m_status = status;
        curl_off_t length = -1;
        if (request.m_contentLength < 0 &&
            curl_easy_getinfo(t.Easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK)
            request.m_contentLength = length;
        curl_multi_remove_handle(static_cast<CURLM*>(m_multi), t.Easy);
    }
    if (!t.BodyFile.empty() && error.empty()) {
        // A body-less success still leaves the file the caller asked for.
        if (!t.File)
            HttpCallbacks::OpenBodyFile(request);
        if (t.File && std::fclose(std::exchange(t.File, nullptr)) != 0)
            t.FileError = "Couldn't write " + t.BodyFile.string() + ": " + std::strerror(errno);
        if (!t.FileError.empty()) {
            error = t.FileError;
            request.m_writeFailed = true;
        }
    }
    request.m_bytesReceived = t.Received;
    request.m_error = std::move(error);
    request.m_done = true;
    request.m_transfer.reset();
}

void HttpClient::AbortAll() {
    auto active = m_active;
    for (auto& request : active)
        Finish(*request, "aborted");
}

std::string EscapeUri(std::string_view uri) {
    static constexpr std::string_view KEEP =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
        "-._~"                 // unreserved
        ":/?#[]@!$&'()*+,;=";  // reserved
    static constexpr char HEX[] = "0123456789ABCDEF";
    auto isHex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    std::string out;
    out.reserve(uri.size());
    for (size_t i = 0; i < uri.size(); ++i) {
        char c = uri[i];
        bool existingEscape =
            c == '%' && i + 2 < uri.size() && isHex(uri[i + 1]) && isHex(uri[i + 2]);
        if (existingEscape || (c != '\0' && KEEP.find(c) != std::string_view::npos)) {
            out += c;
            continue;
        }
        auto byte = static_cast<unsigned char>(c);
        out += '%';
        out += HEX[byte >> 4];
        out += HEX[byte & 0x0F];
    }
    return out;
}

}  // namespace Engine
