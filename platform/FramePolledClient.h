#pragma once

#include <memory>

#include "engine/Runtime.h"

namespace GW {

// A platform client that lives for the process and is polled once per frame, before the
// updates, by the runtime it was first used under. The app has one runtime for its life; tests
// make many, so the client is dropped when a runtime ends and made afresh for the next.
// T provides Poll() and may provide OnAttached(), run when it is hooked into a runtime.
template <class T>
class FramePolledClient {
public:
    static T& Instance() {
        auto& slot = Slot();
        if (!slot) {
            slot = std::make_unique<T>();
            static bool hooked = false;
            if (!hooked) {
                hooked = true;
                Engine::Runtime::AtRuntimeEnd([] { Slot().reset(); });
            }
        }
        auto* runtime = Engine::Runtime::Current();
        if (runtime && slot->m_runtime != runtime) {
            T* self = slot.get();
            self->m_runtime = runtime;
            self->m_hook = runtime->AddHook(Engine::Runtime::Phase::BeforeUpdate, [self] { self->Poll(); });
            self->OnAttached();
        }
        return *slot;
    }

protected:
    FramePolledClient() = default;
    ~FramePolledClient() {
        if (m_runtime && m_runtime == Engine::Runtime::Current())
            m_runtime->RemoveHook(m_hook);
    }
    void OnAttached() {}

    Engine::Runtime* m_runtime = nullptr;
    int m_hook = 0;

private:
    static std::unique_ptr<T>& Slot() {
        static std::unique_ptr<T> instance;
        return instance;
    }
};

}  // namespace GW
