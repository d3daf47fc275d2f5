#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Engine {

class Clock;
class HttpClient;
class Runtime;
struct HttpCallbacks;
class HttpRequest;

enum class HttpMethod { Get, Head, Post };

struct HttpRequestOptions {
    double TimeoutSeconds = 0;  // whole request; 0 = none
    double StallSeconds = 0;    // abort when no byte arrived for this long; 0 = off
    // With StallSeconds: also abort when fewer body bytes than this arrived per second over the
    // last StallSeconds (curl's low-speed limit, in whole seconds), so a trickle ends too; 0 = off.
    double MinBytesPerSecond = 0;
    // Abort as soon as the body would grow past this many bytes, or at once when Content-Length
    // says it will; a resumed body counts whole. None = no limit.
    std::optional<uint64_t> MaxBodyBytes;
    std::vector<std::string> Headers;  // "Name: value"
    std::string Body;                  // for POST
    // Non-empty: stream the response body into this file instead of memory. The file is created
    // (or truncated) with the first body byte, or empty at a successful end without a body. After a
    // failure it may hold part of a body, so callers stream into a temporary file of their own.
    std::filesystem::path BodyFile;
    // With BodyFile: the file holds the first this-many bytes of the body already. The request
    // asks for the rest ("Range: bytes=N-"; add an If-Range header to make that safe). A 206
    // answer starting at that byte is appended to the file; any other answer rewrites it whole.
    uint64_t ResumeFrom = 0;
    // Called on the main thread once the final response's headers are in (Status() and
    // ResponseHeader() are set), before any of its body is written.
    std::function<void(const HttpRequest& request)> OnResponseHeaders;
    // Called on the main thread with each piece of the final response's body, in order, as it is
    // taken in (a hash can run along with the transfer instead of reading the file afterwards).
    std::function<void(const char* data, size_t size)> OnBodyBytes;
    // Refuse plain http except to this device's loopback addresses (a local test server), and
    // follow redirects to https only. An https request is never redirected to http either way.
    bool RequireHttps = false;
};

// One request, shared between the client and its caller and polled on the main thread. A caller
// that drops its reference does not stop the transfer; Abort does.
class HttpRequest {
public:
    ~HttpRequest();
    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;

    bool IsDone() const { return m_done; }
    // Done, no transport error, a written body file (if any) and a status below 400.
    bool IsSuccess() const { return m_done && m_error.empty() && !m_writeFailed && m_status < 400; }
    // HTTP status, 0 when none arrived; known from the end of the response's headers on.
    long Status() const { return m_status; }
    // A header of the latest response (after redirects), "" when absent; known with Status().
    std::string ResponseHeader(std::string_view name) const;
    // "" on success; the transport error text, "The requested URL returned error: 404" for a
    // status of 400 or more, the file error when BodyFile could not be written, or "aborted".
    const std::string& Error() const { return m_error; }
    // Empty when the body was streamed to BodyFile.
    const std::string& Body() const { return m_body; }
    // Body bytes so far, sampled once per poll; with a 206 answer, those after ResumeFrom.
    uint64_t BytesReceived() const { return m_bytesReceived; }
    // From the Content-Length header; -1 when unknown.
    int64_t ContentLength() const { return m_contentLength; }
    bool WriteFailed() const { return m_writeFailed; }
    // Ended because the body would have grown past MaxBodyBytes.
    bool BodyTooLarge() const { return m_bodyTooLarge; }
    const std::string& Url() const { return m_url; }

    // Ends a running request as failed with Error() "aborted"; a finished one stays as it is.
    void Abort();

private:
    friend class HttpClient;
    friend struct HttpCallbacks;
    struct Transfer;

    HttpRequest() = default;

    std::string m_url;
    bool m_done = false;
    long m_status = 0;
    std::string m_error;
    std::string m_body;
    uint64_t m_bytesReceived = 0;
    int64_t m_contentLength = -1;
    bool m_writeFailed = false;
    bool m_bodyTooLarge = false;
    std::vector<std::pair<std::string, std::string>> m_responseHeaders;
    std::unique_ptr<Transfer> m_transfer;
    // The client running it; a client finishes every request before it ends.
    HttpClient* m_client = nullptr;
};

// The HTTP client on libcurl's multi interface, one per runtime (a service of it, reached with
// Runtime::Get<HttpClient>()). Nothing blocks:
// each Poll runs non-blocking transfer steps for every request, repeating them while data keeps
// arriving for at most a few milliseconds, and collects the finished ones. The runtime polls it
// once per frame before the components update; its end aborts what is still running.
// TLS peers and host names are always verified; only http and https URLs are fetched.
class HttpClient {
public:
    std::shared_ptr<HttpRequest> Send(HttpMethod method, const std::string& url,
                                      HttpRequestOptions options = {});
    void Poll();
    size_t ActiveCount() const { return m_active.size(); }

    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // A runtime's client: polled before and again after the updates, so a request made in a
    // frame goes out in that frame, and reading its sockets while the frame loop waits, so an
    // answer is at hand in the frame after it arrived.
    explicit HttpClient(Runtime& runtime);
    HttpClient();
    ~HttpClient();

private:
    friend class HttpRequest;

    // Ends the request: error text "" means the transfer itself went through.
    void Finish(HttpRequest& request, std::string error);
    void AbortAll();
    void WaitUntil(Clock& clock, int64_t untilNanos);

    void* m_multi = nullptr;
    std::vector<std::shared_ptr<HttpRequest>> m_active;
};

// Escapes a whole URI as one: percent-encodes characters outside the URI reserved/unreserved sets
// (spaces, non-ASCII as UTF-8 bytes, etc.), leaving "%" of existing escapes, "/", ":", "?", "#",
// "&", "=" intact.
std::string EscapeUri(std::string_view uri);

// Why the URL is refused where https is required ("" when it is not): plain http to a host other
// than localhost, 127.0.0.0/8 or ::1.
std::string InsecureUrlRefusal(const std::string& url);

}  // namespace Engine
