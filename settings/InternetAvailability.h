#pragma once

#include <string>

#include "engine/Routine.h"
#include "engine/ServiceComponent.h"
#include "settings/HostReachability.h"

namespace GW {

// Checks, for the whole life of the app, whether the internet can be reached: the maker's web
// site, then a large public one, each with a bodiless request, then a pause, over and over.
class InternetAvailability : public Engine::ServiceComponent<InternetAvailability> {
public:
    static constexpr bool CREATE_WHEN_ACCESSED = false;
    static constexpr bool DONT_DESTROY_ON_LOAD = true;

    static constexpr double REQUEST_TIMEOUT_SECONDS = 5;

    const HostReachability& Quillwave() const { return m_quillwave; }
    const HostReachability& Google() const { return m_google; }

    // Set by the scene before the service starts.
    void SetCheckIntervalSec(float seconds) { m_checkIntervalSec = seconds; }

protected:
    void Start() override;

private:
    Engine::Routine CheckProc();
    Engine::Routine CheckUrl(std::string url, HostReachability& hostReachability);

    float m_checkIntervalSec = 30;
    HostReachability m_quillwave;
    HostReachability m_google;
};

}  // namespace GW
