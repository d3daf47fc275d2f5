#include "settings/InternetAvailability.h"

#include <memory>

#include "engine/HttpClient.h"
#include "platform/BuildSettings.h"

namespace GW {

void InternetAvailability::Start() {
    StartRoutine(CheckProc());
}

Engine::Routine InternetAvailability::CheckProc() {
    for (;;) {
        // Read each cycle, so the roots are those of the build settings in effect.
        co_await CheckUrl(BuildSettings::Current().MakerSiteUrl(), m_quillwave);
        co_await CheckUrl(BuildSettings::Current().PublicSiteUrl(), m_google);
        co_await Engine::WaitSeconds{m_checkIntervalSec};
    }
}

Engine::Routine InternetAvailability::CheckUrl(std::string url,
                                               HostReachability& hostReachability) {
    Engine::HttpRequestOptions options;
    options.TimeoutSeconds = REQUEST_TIMEOUT_SECONDS;
    auto request = GetRuntime().Get<Engine::HttpClient>().Send(Engine::HttpMethod::Head, url,
                                                               std::move(options));
    // A routine stopped mid-check (its object destroyed) takes its request down with it.
    struct AbortUnlessDone {
        std::shared_ptr<Engine::HttpRequest> Request;
        ~AbortUnlessDone() {
            if (!Request->IsDone())
                Request->Abort();
        }
    } release{request};
    // A named awaiter: g++ 12 destroys a temporary one holding a capturing lambda twice.
    Engine::WaitUntil done{[request] { return request->IsDone(); }};
    co_await done;
    // Only a plain 200 counts; a reader that sees IsChecked must also see this result.
    hostReachability.IsReachable = request->IsSuccess() && request->Status() == 200;
    hostReachability.IsChecked = true;
}

}  // namespace GW
