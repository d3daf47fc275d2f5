/*
 * Drives the HTTP client against servers on the loopback and checks what a request reports:
 * status, error text, body, byte counts and files. The fixture registers its routes, starts the
 * server and owns a client that belongs to no runtime, so its transfers advance as a test polls
 * it. A test typically sends a request, polls until it is done and then reads the results; the
 * frame loop tests leave the polling to a runtime. Tables of cases cover status texts, body
 * limits, refused URLs and URI escaping, the last two without a server.
 */
#include "engine/HttpClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/LocalHttpServer.h"
#include "support/NginxServer.h"
#include "support/TestSupport.h"

namespace {

using Engine::HttpClient;
using Engine::HttpMethod;
using Engine::HttpRequest;
using Engine::HttpRequestOptions;

constexpr size_t BIG_SIZE = 8 * 1024 * 1024;

// The letters repeat every 26 bytes, and i / 4096 shifts the pattern by one more letter at each 4
// KiB block: byte 0 is 'a', byte 1 is 'h', byte 4096 is 'v'. Neighbouring blocks therefore differ,
// and two of them swapped would fail the comparison.
std::string BigBody() {
    std::string body(BIG_SIZE, '\0');
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
    return body;
}

// Polls by hand, with a watchdog so a hang fails the test instead of blocking it.
bool PollUntilDone(HttpClient& client, const std::shared_ptr<HttpRequest>& request,
                   double maxSeconds = 15) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(maxSeconds);
    // A request that is already done returns at once, without a poll. Past the deadline the result
    // is false, so callers wrap the call in ASSERT_TRUE before they read any results.
    while (!request->IsDone() && std::chrono::steady_clock::now() < deadline) {
        client.Poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return request->IsDone();
}

// Each test gets a server, a client and routes of its own, since gtest builds a new fixture object
// per test. A fatal failure in SetUp skips the test body, so no test runs against a server that
// did not start.
class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto& r = m_server.Routes();
        r.Get("/ok", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("hello", "text/plain");
        });
        r.Get("/nocontent",
              [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
        r.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("<html>not here</html>", "text/html");
        });
        r.Get("/broken", [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
        r.Get("/redirect",
              [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/ok"); });
        r.Get("/redirect-file", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("file:///etc/hostname");
        });
        // Blocks before it sets a status, so the client gets no header line while the test waits.
        r.Get("/never", [this](const httplib::Request&, httplib::Response& res) {
            m_server.WaitForStop();
            res.status = 200;
        });
        // offset counts the bytes sent so far. Five pieces of 5 bytes, 60 ms apart, make 25 bytes
        // in about 0.3 seconds; being chunked, the answer does not announce its size.
        r.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider(
                "text/plain", [](size_t offset, httplib::DataSink& sink) {
                    if (offset >= 25) {
                        sink.done();
                        return true;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(60));
                    sink.write("slow.", 5);
                    return true;
                });
        });
        // Ten bytes of a promised hundred, then silence.
        r.Get("/stall", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(100, "application/octet-stream",
                                     [this](size_t offset, size_t, httplib::DataSink& sink) {
                                         if (offset == 0)
                                             return sink.write("0123456789", 10);
                                         // The second call comes with offset 10 and holds the
                                         // connection open; returning false then ends the response
                                         // short of its 100 bytes.
                                         m_server.WaitForStop();
                                         return false;
                                     });
        });
        r.Get("/big", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(BigBody(), "application/octet-stream");
        });
        // One byte every 100 ms: never silent for long, but far below any useful speed.
        r.Get("/trickle", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider(
                "application/octet-stream", [this](size_t offset, httplib::DataSink& sink) {
                    // A full run takes 100 times 100 ms, about 10 seconds; the check of Stopping
                    // ends it sooner when the server shuts down.
                    if (offset >= 100 || m_server.Stopping()) {
                        sink.done();
                        return true;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    return sink.write("t", 1);
                });
        });
        // The server answers a range request for BigBody with the range (206).
        r.Get("/ranged", [this](const httplib::Request& req, httplib::Response& res) {
            m_rangeAsked = req.get_header_value("Range");
            res.set_header("ETag", "\"v1\"");
            res.set_content(BigBody(), "application/octet-stream");
        });
        // cpp-httplib answers a range request for a chunked body with a bare 206.
        r.Get("/unranged", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/octet-stream",
                                             [](size_t offset, httplib::DataSink& sink) {
                                                 if (offset == 0)
                                                     sink.write("whole body", 10);
                                                 else
                                                     sink.done();
                                                 return true;
                                             });
        });
        r.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.get_header_value("X-Probe") + ":" + req.body, "text/plain");
        });
        ASSERT_TRUE(m_server.Start());
    }

    // Takes the options by value, so that a test can send the same set twice, as the https and
    // header tests do.
    std::shared_ptr<HttpRequest> Get(const std::string& path, HttpRequestOptions options = {}) {
        return m_client.Send(HttpMethod::Get, m_server.Url(path), std::move(options));
    }
    bool PollUntilDone(const std::shared_ptr<HttpRequest>& request, double maxSeconds = 15) {
        // This member hides the free function of the same name, so the call needs the leading
        // colons; without them the lookup would stop at the member, whose parameters do not fit.
        return ::PollUntilDone(m_client, request, maxSeconds);
    }

    // Declared before m_client and so destroyed after it: the client and whatever it still has
    // open go first, while the server object still exists.
    GW::Test::LocalHttpServer m_server;
    // Outside a world: polled by hand.
    HttpClient m_client;
    std::string m_rangeAsked;
};

// ---- Status and error texts ----

struct StatusCase {
    // Also the last part of the test's name, which gtest wants unique in the list and made of
    // letters, digits and underscores. The other case tables follow the same rule.
    std::string name;
    HttpMethod method;
    std::string path;
    bool success;
    long status;
    std::string error;
    std::string body;
    // gtest finds this by argument-dependent lookup and prints the case by its name; without it a
    // failure would show the raw bytes of the struct.
    friend void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }
};

// The fixture already derives from ::testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class HttpStatusTest : public HttpClientTest, public ::testing::WithParamInterface<StatusCase> {};

// The body is expected empty for a failed status, though /missing does send an HTML page: the
// client keeps no body of an error answer. WriteFailed stays false in every row, since a bad
// status is no trouble with a file.
TEST_P(HttpStatusTest, ReportsStatusErrorAndBody) {
    const auto& c = GetParam();
    auto request = m_client.Send(c.method, m_server.Url(c.path));
    ASSERT_TRUE(PollUntilDone(request));
    EXPECT_EQ(request->IsSuccess(), c.success);
    EXPECT_EQ(request->Status(), c.status);
    EXPECT_EQ(request->Error(), c.error);
    EXPECT_EQ(request->Body(), c.body);
    EXPECT_FALSE(request->WriteFailed());
}

INSTANTIATE_TEST_SUITE_P(
    Answers, HttpStatusTest,
    ::testing::Values(StatusCase{"Ok", HttpMethod::Get, "/ok", true, 200, "", "hello"},
                      StatusCase{"NoContent", HttpMethod::Get, "/nocontent", true, 204, "", ""},
                      StatusCase{"NotFound", HttpMethod::Get, "/missing", false, 404,
                                 "The requested URL returned error: 404", ""},
                      StatusCase{"ServerError", HttpMethod::Get, "/broken", false, 500,
                                 "The requested URL returned error: 500", ""},
                      StatusCase{"HeadHasNoBody", HttpMethod::Head, "/ok", true, 200, "", ""},
                      StatusCase{"HeadNotFound", HttpMethod::Head, "/missing", false, 404,
                                 "The requested URL returned error: 404", ""},
                      StatusCase{"RedirectFollowed", HttpMethod::Get, "/redirect", true, 200, "",
                                 "hello"},
                      StatusCase{"SlowButSteady", HttpMethod::Get, "/slow", true, 200, "",
                                 "slow.slow.slow.slow.slow."}),
    [](const auto& info) { return info.param.name; });

TEST_F(HttpClientTest, HeadReportsContentLength) {
    auto request = m_client.Send(HttpMethod::Head, m_server.Url("/ok"));
    ASSERT_TRUE(PollUntilDone(request));
    // The answer to HEAD announces the size of "hello" without sending it, so the two counts
    // differ.
    EXPECT_EQ(request->ContentLength(), 5);
    EXPECT_EQ(request->BytesReceived(), 0u);
}

TEST_F(HttpClientTest, ClosedPortFailsWithTransportError) {
    auto request = m_client.Send(
        HttpMethod::Get, "http://127.0.0.1:" + std::to_string(GW::Test::ClosedPort()) + "/");
    ASSERT_TRUE(PollUntilDone(request));
    EXPECT_FALSE(request->IsSuccess());
    // 0 means that no status line came.
    EXPECT_EQ(request->Status(), 0);
    EXPECT_FALSE(request->Error().empty());
    EXPECT_EQ(m_client.ActiveCount(), 0u);
}

// The redirect itself is a valid answer; what fails is following it from http to a file URL. The
// empty Body shows that no local file was read into it.
TEST_F(HttpClientTest, RedirectToAFileUrlIsRefused) {
    auto request = Get("/redirect-file");
    ASSERT_TRUE(PollUntilDone(request));
    EXPECT_FALSE(request->IsSuccess());
    EXPECT_FALSE(request->Error().empty());
    EXPECT_TRUE(request->Body().empty());
}

// With https required, a redirect may lead to https only, even from the loopback server.
TEST_F(HttpClientTest, RequiredHttpsFollowsNoRedirectToHttp) {
    HttpRequestOptions options;
    options.RequireHttps = true;
    auto request = Get("/redirect", options);
    ASSERT_TRUE(PollUntilDone(request));
    EXPECT_FALSE(request->IsSuccess());
    EXPECT_NE(request->Error().find("http"), std::string::npos) << request->Error();
    EXPECT_TRUE(request->Body().empty());
    auto direct = Get("/ok", options);
    ASSERT_TRUE(PollUntilDone(direct));
    EXPECT_TRUE(direct->IsSuccess()) << "plain http to 127.0.0.1 stays allowed";
}

TEST_F(HttpClientTest, RequiredHttpsRefusesPlainHttpToAnotherHostAtOnce) {
    HttpRequestOptions options;
    options.RequireHttps = true;
    auto request =
        m_client.Send(HttpMethod::Get, "http://content.gloamwick.invalid/prod/7/", options);
    // No poll comes before this line: Send itself must refuse the URL, so no request becomes
    // active.
    ASSERT_TRUE(request->IsDone());
    EXPECT_FALSE(request->IsSuccess());
    EXPECT_NE(request->Error().find("Plain http to content.gloamwick.invalid is refused"),
              std::string::npos)
        << request->Error();
    EXPECT_EQ(m_client.ActiveCount(), 0u);
}

struct InsecureCase {
    std::string name;
    std::string url;
    std::string host;  // named by the refusal; "" when the URL is allowed
    friend void PrintTo(const InsecureCase& c, std::ostream* os) { *os << c.name; }
};

class InsecureUrlTest : public ::testing::TestWithParam<InsecureCase> {};

TEST_P(InsecureUrlTest, OnlyPlainHttpBeyondTheLoopbackIsRefused) {
    const auto& c = GetParam();
    // The result is the refusal text itself, and an empty string means that the URL is allowed.
    const std::string refusal = Engine::InsecureUrlRefusal(c.url);
    if (c.host.empty()) {
        EXPECT_EQ(refusal, "");
        return;
    }
    EXPECT_EQ(refusal, "Plain http to " + c.host +
                           " is refused: require_https allows it only to this device's own "
                           "addresses (127.0.0.1, ::1, localhost); use an https address");
}

INSTANTIATE_TEST_SUITE_P(
    Urls, InsecureUrlTest,
    ::testing::Values(InsecureCase{"Https", "https://cdn.example/prod/", ""},
                      InsecureCase{"HttpsInCapitals", "HTTPS://cdn.example/prod/", ""},
                      InsecureCase{"Loopback", "http://127.0.0.1:8080/prod/", ""},
                      InsecureCase{"OtherLoopback", "http://127.8.9.10/", ""},
                      InsecureCase{"Localhost", "http://LocalHost:80/", ""},
                      InsecureCase{"Ipv6Loopback", "http://[::1]:8080/", ""},
                      InsecureCase{"OtherHost", "http://cdn.example/prod/", "cdn.example"},
                      InsecureCase{"HttpInCapitals", "HTTP://cdn.example/", "cdn.example"},
                      InsecureCase{"LoopbackLookalike", "http://127.0.0.1.evil.example/",
                                   "127.0.0.1.evil.example"},
                      InsecureCase{"PrivateAddress", "http://192.168.1.2/", "192.168.1.2"},
                      InsecureCase{"NoSchemeIsPlainHttp", "cdn.example/prod/", "cdn.example"}),
    [](const auto& info) { return info.param.name; });

TEST_F(HttpClientTest, PostSendsBodyAndHeaders) {
    HttpRequestOptions options;
    options.Body = R"({"a":1})";
    options.Headers = {"X-Probe: yes", "Content-Type: application/json"};
    auto request = m_client.Send(HttpMethod::Post, m_server.Url("/echo"), options);
    ASSERT_TRUE(PollUntilDone(request));
    EXPECT_TRUE(request->IsSuccess()) << request->Error();
    EXPECT_EQ(request->Body(), R"(yes:{"a":1})");
}

// ---- Requests that do not finish by themselves ----

TEST_F(HttpClientTest, TimeoutEndsANeverAnsweringRequest) {
    HttpRequestOptions options;
    options.TimeoutSeconds = 0.3;
    auto request = Get("/never", options);
    ASSERT_TRUE(PollUntilDone(request));
    EXPECT_FALSE(request->IsSuccess());
    EXPECT_NE(request->Error().find("timed out"), std::string::npos) << request->Error();
}

// The headers and 10 of 100 bytes arrive before the silence. What came in stays readable after the
// failure: Status is 200 and ContentLength is 100, though the request did not succeed.
TEST_F(HttpClientTest, StallLimitEndsATransferThatStopsSending) {
    HttpRequestOptions options;
    options.StallSeconds = 0.3;
    auto request = Get("/stall", options);
    ASSERT_TRUE(PollUntilDone(request));
    EXPECT_FALSE(request->IsSuccess());
    EXPECT_EQ(request->Status(), 200);
    EXPECT_EQ(request->Error(), "Transfer stalled: no data received for 0.3 seconds");
    EXPECT_EQ(request->BytesReceived(), 10u);
    EXPECT_EQ(request->ContentLength(), 100);
    EXPECT_EQ(m_client.ActiveCount(), 0u);
}

// Here the silence starts before the headers, so Status stays 0. The stall limit has to count from
// the start of the request and not from the first byte.
TEST_F(HttpClientTest, StallLimitAlsoCoversAServerThatNeverAnswers) {
    HttpRequestOptions options;
    options.StallSeconds = 0.3;
    auto request = Get("/never", options);
    ASSERT_TRUE(PollUntilDone(request));
    EXPECT_FALSE(request->IsSuccess());
    EXPECT_EQ(request->Status(), 0);
    EXPECT_NE(request->Error().find("stalled"), std::string::npos);
}

TEST_F(HttpClientTest, AbortEndsTheRequestAsFailed) {
    auto request = Get("/never");
    // At least 40 ms of polling, so that the request has had time to get under way before it is
    // aborted.
    for (int i = 0; i < 20; ++i) {
        m_client.Poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_FALSE(request->IsDone());
    EXPECT_EQ(m_client.ActiveCount(), 1u);
    request->Abort();
    EXPECT_TRUE(request->IsDone());
    EXPECT_FALSE(request->IsSuccess());
    EXPECT_EQ(request->Error(), "aborted");
    // Abort takes effect at once, with no poll needed; the poll below must not bring the request
    // back or change its error.
    EXPECT_EQ(m_client.ActiveCount(), 0u);
    m_client.Poll();
    EXPECT_EQ(request->Error(), "aborted");
}

TEST_F(HttpClientTest, AbortAfterTheEndChangesNothing) {
    auto request = Get("/ok");
    ASSERT_TRUE(PollUntilDone(request));
    request->Abort();
    EXPECT_TRUE(request->IsSuccess());
    EXPECT_EQ(request->Error(), "");
}

TEST_F(HttpClientTest, DroppedRequestRunsToItsEnd) {
    std::weak_ptr<HttpRequest> weak;
    { weak = Get("/ok"); }
    // The caller's only shared_ptr is gone here. The request lives on because the client side
    // holds one while it is active, and lets go of it after the end.
    ASSERT_FALSE(weak.expired());
    // The weak pointer is the only sign of the end, so PollUntilDone, which needs the request, is
    // no use here. 5000 rounds of at least 1 ms allow 5 seconds or more.
    for (int i = 0; i < 5000 && !weak.expired(); ++i) {
        m_client.Poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(m_client.ActiveCount(), 0u);
}

// ---- Big bodies ----

TEST_F(HttpClientTest, BigBodyInMemoryIsSizedOnceFromContentLength) {
    auto request = Get("/big");
    ASSERT_TRUE(PollUntilDone(request, 30));
    ASSERT_TRUE(request->IsSuccess()) << request->Error();
    EXPECT_EQ(request->ContentLength(), static_cast<int64_t>(BIG_SIZE));
    EXPECT_EQ(request->BytesReceived(), BIG_SIZE);
    // EXPECT_TRUE and not EXPECT_EQ, which would print both 8 MiB strings on a failure.
    EXPECT_TRUE(request->Body() == BigBody());
    // One allocation of the announced size, not a string regrown chunk by chunk.
    EXPECT_EQ(request->Body().capacity(), BIG_SIZE);
}

TEST_F(HttpClientTest, BodyStreamsToAFile) {
    GW::Test::TempDir dir;
    HttpRequestOptions options;
    options.BodyFile = dir / "big.bin";
    auto request = Get("/big", options);
    ASSERT_TRUE(PollUntilDone(request, 30));
    ASSERT_TRUE(request->IsSuccess()) << request->Error();
    EXPECT_TRUE(request->Body().empty());
    EXPECT_EQ(request->BytesReceived(), BIG_SIZE);
    EXPECT_TRUE(GW::Test::ReadFile(dir / "big.bin") == BigBody());
}

TEST_F(HttpClientTest, EmptyBodyStillCreatesTheFile) {
    GW::Test::TempDir dir;
    HttpRequestOptions options;
    options.BodyFile = dir / "empty.bin";
    // A 204 brings no body bytes, so creating the file cannot depend on the first of them. The old
    // content shows that the file is also emptied: its 9 bytes must be gone.
    GW::Test::WriteFile(options.BodyFile, "old bytes");
    auto request = Get("/nocontent", options);
    ASSERT_TRUE(PollUntilDone(request));
    ASSERT_TRUE(request->IsSuccess()) << request->Error();
    ASSERT_TRUE(std::filesystem::exists(dir / "empty.bin"));
    EXPECT_EQ(std::filesystem::file_size(dir / "empty.bin"), 0u);
}

TEST_F(HttpClientTest, ErrorStatusWritesNoFile) {
    GW::Test::TempDir dir;
    HttpRequestOptions options;
    options.BodyFile = dir / "page.bin";
    auto request = Get("/missing", options);
    ASSERT_TRUE(PollUntilDone(request));
    EXPECT_FALSE(request->IsSuccess());
    EXPECT_FALSE(request->WriteFailed());
    EXPECT_FALSE(std::filesystem::exists(dir / "page.bin"));
}

TEST_F(HttpClientTest, UnwritableBodyFileFailsTheRequest) {
    GW::Test::TempDir dir;
    HttpRequestOptions options;
    // The client does not create the missing folder. WriteFailed tells such local trouble apart
    // from a network failure, and the error names the path.
    options.BodyFile = dir / "no-such-folder" / "big.bin";
    auto request = Get("/big", options);
    ASSERT_TRUE(PollUntilDone(request));
    EXPECT_FALSE(request->IsSuccess());
    EXPECT_TRUE(request->WriteFailed());
    EXPECT_NE(request->Error().find(options.BodyFile.string()), std::string::npos)
        << request->Error();
}

// ---- Limits ----

struct BodyLimitCase {
    std::string name;
    std::string path;
    uint64_t maxBodyBytes;
    bool success;
    friend void PrintTo(const BodyLimitCase& c, std::ostream* os) { *os << c.name; }
};

class BodyLimitTest : public HttpClientTest, public ::testing::WithParamInterface<BodyLimitCase> {};

TEST_P(BodyLimitTest, ABodyPastTheLimitEndsTheTransfer) {
    const auto& c = GetParam();
    HttpRequestOptions options;
    options.MaxBodyBytes = c.maxBodyBytes;
    auto request = Get(c.path, options);
    ASSERT_TRUE(PollUntilDone(request, 30));
    EXPECT_EQ(request->IsSuccess(), c.success) << request->Error();
    EXPECT_EQ(request->BodyTooLarge(), !c.success);
    if (!c.success) {
        EXPECT_EQ(request->Error(), "The response is larger than the " +
                                        std::to_string(c.maxBodyBytes) + " bytes allowed");
        // Body may hold what came in before the limit was passed, but never more than the limit.
        EXPECT_LE(request->Body().size(), c.maxBodyBytes);
    }
}

// The limit is inclusive: /slow sends 25 bytes, so 25 passes and 24 fails, since four pieces make
// 20 and the fifth would make 25. A limit of 0 means that no body is allowed, not that there is no
// limit.
INSTANTIATE_TEST_SUITE_P(
    Limits, BodyLimitTest,
    ::testing::Values(BodyLimitCase{"AnnouncedAtTheLimit", "/big", BIG_SIZE, true},
                      // Refused on its Content-Length, before the body.
                      BodyLimitCase{"AnnouncedPastTheLimit", "/big", BIG_SIZE - 1, false},
                      // Chunked: counted as it arrives.
                      BodyLimitCase{"UnannouncedAtTheLimit", "/slow", 25, true},
                      BodyLimitCase{"UnannouncedPastTheLimit", "/slow", 24, false},
                      BodyLimitCase{"NoBodyAllowedAndNoneSent", "/nocontent", 0, true},
                      BodyLimitCase{"NoBodyAllowedButOneSent", "/ok", 0, false}),
    [](const auto& info) { return info.param.name; });

TEST_F(HttpClientTest, ATrickleEndsAtTheLowSpeedLimit) {
    HttpRequestOptions options;
    // Never a second without a byte, so only the speed limit can end it.
    options.StallSeconds = 1;
    // The route sends about 10 bytes per second. The whole body would take some 10 seconds, longer
    // than the 8 allowed below, so the request is done in time only if the limit ends it.
    options.MinBytesPerSecond = 1024;
    auto request = Get("/trickle", options);
    ASSERT_TRUE(PollUntilDone(request, 8));
    EXPECT_FALSE(request->IsSuccess());
    EXPECT_NE(request->Error().find("too slow"), std::string::npos) << request->Error();
    EXPECT_LT(request->BytesReceived(), 100u);
}

// ---- Resuming into a body file ----

TEST_F(HttpClientTest, TheHeadersAreReportedBeforeAnyBodyByteIsWritten) {
    GW::Test::TempDir dir;
    HttpRequestOptions options;
    options.BodyFile = dir / "big.bin";
    std::vector<std::string> seen;
    // Each call adds one line with the status, the ETag, the bytes so far and whether the file
    // exists, so seen shows both how often the callback ran and the state it met. The lambda
    // refers to seen and dir, which must outlive the request.
    options.OnResponseHeaders = [&](const HttpRequest& answer) {
        seen.push_back(std::to_string(answer.Status()) + " " + answer.ResponseHeader("ETag") + " " +
                       std::to_string(answer.BytesReceived()) + " " +
                       (std::filesystem::exists(dir / "big.bin") ? "file" : "no file"));
    };
    auto request = m_client.Send(HttpMethod::Get, m_server.Url("/ranged"), options);
    ASSERT_TRUE(PollUntilDone(request, 30));
    ASSERT_TRUE(request->IsSuccess()) << request->Error();
    EXPECT_EQ(seen, std::vector<std::string>{"200 \"v1\" 0 no file"});

    // Redirected first: only the final answer counts.
    seen.clear();
    // Left in place, the first request's file would make the second report "file".
    std::filesystem::remove(dir / "big.bin");
    request = Get("/redirect", options);
    ASSERT_TRUE(PollUntilDone(request));
    // Two spaces, since /ok sets no ETag and the middle part is empty.
    EXPECT_EQ(seen, std::vector<std::string>{"200  0 no file"}) << "not the redirect's 302";
}

TEST_F(HttpClientTest, A206IsAppendedAfterTheBytesAlreadyThere) {
    GW::Test::TempDir dir;
    const std::string body = BigBody();
    const size_t half = body.size() / 2;
    HttpRequestOptions options;
    options.BodyFile = dir / "big.bin";
    // The first half, and a tail of a write that never completed.
    GW::Test::WriteFile(options.BodyFile, body.substr(0, half) + "torn tail");
    // The client turns this into "Range: bytes=4194304-". It is also the place in the file where
    // the new bytes go, so they replace the 9 bytes of torn tail instead of following them.
    options.ResumeFrom = half;
    options.Headers = {"If-Range: \"v1\""};
    // The limit is on the whole body, the half already there included.
    options.MaxBodyBytes = body.size();
    auto request = Get("/ranged", options);
    ASSERT_TRUE(PollUntilDone(request, 30));
    ASSERT_TRUE(request->IsSuccess()) << request->Error();
    EXPECT_EQ(m_rangeAsked, "bytes=" + std::to_string(half) + "-");
    EXPECT_EQ(request->Status(), 206);
    // Asked for in lower case, though the server wrote ETag: the lookup ignores the case of header
    // names.
    EXPECT_EQ(request->ResponseHeader("etag"), "\"v1\"");
    EXPECT_EQ(request->BytesReceived(), body.size() - half);
    EXPECT_TRUE(GW::Test::ReadFile(options.BodyFile) == body);
}

// nginx answers a range whose If-Range validator no longer holds with the whole file.
TEST(HttpClientNginxTest, AWholeAnswerToAResumeRewritesTheFile) {
    GW::Test::TempDir root, dir;
    GW::Test::WriteFile(root / "body.bin", "whole body");
    GW::Test::NginxServer nginx(root.Path());
    ASSERT_TRUE(nginx.Start()) << nginx.Error();
    HttpRequestOptions options;
    options.BodyFile = dir / "body.bin";
    // 16 bytes, longer than the 10 that arrive, so a file that was not emptied first would still
    // show its old end.
    GW::Test::WriteFile(options.BodyFile, "stale first part");
    options.ResumeFrom = 5;
    // nginx makes its own ETag for the file, so this one does not match and the answer is a 200
    // with the whole body, not a 206 from byte 5.
    options.Headers = {"If-Range: \"an-old-version\""};
    HttpClient client;
    auto request = client.Send(HttpMethod::Get, nginx.Url("/body.bin"), options);
    ASSERT_TRUE(PollUntilDone(client, request));
    ASSERT_TRUE(request->IsSuccess()) << request->Error();
    EXPECT_EQ(request->Status(), 200);
    EXPECT_FALSE(request->ResponseHeader("ETag").empty());
    EXPECT_EQ(GW::Test::ReadFile(options.BodyFile), "whole body");
}

// A 206 that does not say it starts where the file ends would be appended in the wrong place.
TEST_F(HttpClientTest, A206FromAnotherByteFails) {
    GW::Test::TempDir dir;
    HttpRequestOptions options;
    options.BodyFile = dir / "body.bin";
    GW::Test::WriteFile(options.BodyFile, "first");
    // The file holds exactly 5 bytes, so the resume point is right and only the server's answer
    // can fail the request.
    options.ResumeFrom = 5;
    // This server answers a range request with 206 but no Content-Range.
    auto request = Get("/unranged", options);
    ASSERT_TRUE(PollUntilDone(request));
    EXPECT_FALSE(request->IsSuccess());
    EXPECT_EQ(request->Status(), 206);
    EXPECT_EQ(request->Error(),
              "The server answered the request for the bytes from 5 on with the range ''");
    EXPECT_EQ(GW::Test::ReadFile(options.BodyFile), "first");
}

TEST_F(HttpClientTest, AResumeThatTheFileCannotHoldFails) {
    GW::Test::TempDir dir;
    HttpRequestOptions options;
    options.BodyFile = dir / "big.bin";
    GW::Test::WriteFile(options.BodyFile, "short");
    // The file has 5 bytes, so writing from 1000 on would leave a gap of 995. The request fails
    // and the file stays as it was.
    options.ResumeFrom = 1000;
    auto request = Get("/ranged", options);
    ASSERT_TRUE(PollUntilDone(request, 30));
    EXPECT_FALSE(request->IsSuccess());
    EXPECT_TRUE(request->WriteFailed());
    EXPECT_NE(request->Error().find("fewer than 1000 bytes"), std::string::npos)
        << request->Error();
    EXPECT_EQ(GW::Test::ReadFile(options.BodyFile), "short");
}

// ---- Frame loop ----

TEST_F(HttpClientTest, RuntimePollsOncePerFrameWithoutHelp) {
    GW::Test::World world;
    // This client comes from the runtime and is not m_client: running frames is what polls it, and
    // the test makes no call to Poll.
    auto request = world.Runtime().Get<HttpClient>().Send(HttpMethod::Get, m_server.Url("/ok"));
    EXPECT_TRUE(world.RealFramesUntil([&] { return request->IsDone(); }, 15));
    EXPECT_TRUE(request->IsSuccess()) << request->Error();
    EXPECT_EQ(request->Body(), "hello");
}

TEST_F(HttpClientTest, EndOfTheRuntimeAbortsWhatItPolled) {
    std::shared_ptr<HttpRequest> request;
    {
        GW::Test::World world;
        request = world.Runtime().Get<HttpClient>().Send(HttpMethod::Get, m_server.Url("/never"));
        world.Frames(3);
        ASSERT_FALSE(request->IsDone());
    }
    // The end of the runtime has the same effect as Abort: the request is done, with the same
    // error text. The shared_ptr outside the block keeps it readable.
    EXPECT_TRUE(request->IsDone());
    EXPECT_EQ(request->Error(), "aborted");
}

// ---- URI escaping ----

struct EscapeCase {
    std::string name;
    std::string input;
    std::string expected;
    friend void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.name; }
};

class EscapeUriTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeUriTest, EscapesTheWholeUri) {
    EXPECT_EQ(Engine::EscapeUri(GetParam().input), GetParam().expected);
}

// Escaping works byte by byte: an accented e is C3 A9 in UTF-8 and becomes %C3%A9. A percent sign
// is kept only before two hex digits, so %20 passes unchanged, while 100% becomes 100%25 and a
// final %2 becomes %252.
INSTANTIATE_TEST_SUITE_P(
    Uris, EscapeUriTest,
    ::testing::Values(
        EscapeCase{"PlainUrlUnchanged",
                   "https://cdn.example.com:8443/prod/12/AppData/content.gw?a=1&b=2#top",
                   "https://cdn.example.com:8443/prod/12/AppData/content.gw?a=1&b=2#top"},
        EscapeCase{"Space", "http://h/App Data/a b.gw", "http://h/App%20Data/a%20b.gw"},
        EscapeCase{"NonAsciiAsUtf8Bytes", "http://h/caf\xC3\xA9/\xE6\x95\x85.gw",
                   "http://h/caf%C3%A9/%E6%95%85.gw"},
        EscapeCase{"ExistingEscapesKept", "http://h/a%20b/%C3%A9", "http://h/a%20b/%C3%A9"},
        EscapeCase{"LonePercentEscaped", "http://h/100%/x%2", "http://h/100%25/x%252"},
        EscapeCase{"ReservedKept", "http://u:p@h/[x]!$'()*+,;=~-._",
                   "http://u:p@h/[x]!$'()*+,;=~-._"},
        EscapeCase{"UnsafeAsciiEscaped", "http://h/\"<>\\^`{|}",
                   "http://h/%22%3C%3E%5C%5E%60%7B%7C%7D"},
        EscapeCase{"ControlCharacters", std::string("http://h/a\tb\nc\x7F", 15),
                   "http://h/a%09b%0Ac%7F"},
        EscapeCase{"Empty", "", ""}),
    [](const auto& info) { return info.param.name; });

}  // namespace
