#pragma once

#include "engine/Runtime.h"

namespace GW {

// A platform client that belongs to a runtime: made on first use of Instance under it, polled by
// it once per frame before the updates (T provides Poll()), and destroyed when it ends. The app
// has one runtime for its life; tests make many, and each gets a fresh client.
template <class T>
class FramePolledClient {
public:
    static T& Instance() { return Engine::Runtime::Current()->Get<T>(); }

protected:
    FramePolledClient() = default;

    // The runtime whose frames poll this client.
    Engine::Runtime* m_runtime = Engine::Runtime::Current();
};

}  // namespace GW
