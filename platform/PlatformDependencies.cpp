/*
 * Judges from their text alone whether the service addresses in the build settings can be used,
 * and hands the answer back as a task that has already ended.
 */
#include "platform/PlatformDependencies.h"

#include <string_view>

#include "platform/BuildSettings.h"

namespace GW {

namespace {
bool IsWebAddress(std::string_view url) {
    for (std::string_view scheme : {"http://", "https://"})
        if (url.size() > scheme.size() && url.substr(0, scheme.size()) == scheme)
            return true;
    return false;
}
}  // namespace

const char* DependencyStatusName(DependencyStatus status) {
    switch (status) {
        case DependencyStatus::Available:
            return "Available";
        case DependencyStatus::UnavailableMissing:
            return "UnavailableMissing";
        case DependencyStatus::UnavailableInvalid:
            return "UnavailableInvalid";
    }
    return "UnavailableInvalid";
}

Task<DependencyStatus> PlatformDependencies::CheckAndFixDependenciesAsync() {
    const auto& settings = BuildSettings::Current();
    // Nothing here can be fixed at run time, so the check ends at once.
    if (settings.RemoteConfigUrl().empty())
        return Task<DependencyStatus>::FromResult(DependencyStatus::UnavailableMissing);
    // An empty remote configuration address would fail this test too, so it must be reported as
    // missing first. The analytics address is optional and is checked only when set.
    if (!IsWebAddress(settings.RemoteConfigUrl()) ||
        (!settings.AnalyticsUrl().empty() && !IsWebAddress(settings.AnalyticsUrl())))
        return Task<DependencyStatus>::FromResult(DependencyStatus::UnavailableInvalid);
    return Task<DependencyStatus>::FromResult(DependencyStatus::Available);
}

}  // namespace GW
