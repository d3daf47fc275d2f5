// The frame loop and the HTTP client together, on the real clock: a request made during a frame
// goes out in that frame, and its answer is at hand in the next frame, without waiting a frame
// for the next poll. Counted in frames; the frame rate is low so that a loopback answer always
// arrives within one frame's wait.
#include <gtest/gtest.h>

#include "engine/Clock.h"
#include "engine/HttpClient.h"
#include "engine/Runtime.h"
#include "support/LocalHttpServer.h"

namespace {

class Requester : public Engine::Component {
public:
    std::string Url;
    std::shared_ptr<Engine::HttpRequest> Request;
    int64_t SentInFrame = -1, DoneInFrame = -1;

protected:
    void Update() override {
        auto& runtime = GetRuntime();
        if (!Request) {
            Request = runtime.Get<Engine::HttpClient>().Send(Engine::HttpMethod::Get, Url);
            SentInFrame = runtime.FrameCount();
        } else if (Request->IsDone() && DoneInFrame < 0) {
            DoneInFrame = runtime.FrameCount();
        }
    }
};

TEST(FrameLoopNetworkTest, AnAnswerIsHandledInTheFrameAfterTheRequest) {
    GW::Test::LocalHttpServer server;
    server.Routes().Get(
        "/ok", [](const auto&, httplib::Response& res) { res.set_content("fine", "text/plain"); });
    ASSERT_TRUE(server.Start());

    Engine::RealClock clock;
    Engine::Runtime runtime(clock);
    runtime.SetTargetFrameRate(2);
    auto* requester = runtime.CreateObject("Requester")->AddComponent<Requester>();
    requester->Url = server.Url("/ok");
    // Two answered requests in a row: the first one also pays for the connection.
    for (int round = 0; round < 2; ++round) {
        requester->Request.reset();
        requester->DoneInFrame = -1;
        for (int frame = 0; frame < 20 && requester->DoneInFrame < 0; ++frame) {
            runtime.RunFrame();
            runtime.WaitForNextFrame();
        }
        ASSERT_GE(requester->DoneInFrame, 0) << "no answer within 20 frames";
        EXPECT_TRUE(requester->Request->IsSuccess()) << requester->Request->Error();
        EXPECT_EQ(requester->DoneInFrame - requester->SentInFrame, 1) << "round " << round;
    }
}

}  // namespace
