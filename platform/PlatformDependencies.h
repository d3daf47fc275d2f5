#pragma once

#include "platform/Task.h"

namespace GW {

enum class DependencyStatus {
    Available,
    // A setting the platform needs is not set.
    UnavailableMissing,
    // A setting is set but cannot be used (not an http or https address).
    UnavailableInvalid,
};

const char* DependencyStatusName(DependencyStatus status);

// The app-services platform's check of what it needs before its clients are used: here, the
// build settings that name its services.
class PlatformDependencies {
public:
    static Task<DependencyStatus> CheckAndFixDependenciesAsync();
};

}  // namespace GW
