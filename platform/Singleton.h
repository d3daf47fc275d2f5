#pragma once

#include <string>
#include <string_view>
#include <typeinfo>

#include "engine/Component.h"
#include "engine/Runtime.h"
#include "platform/SingletonAttribute.h"

namespace GW {

namespace Detail {
// T's simple class name, without namespaces or template arguments.
template <class T>
constexpr std::string_view SimpleClassName() {
    std::string_view f = __PRETTY_FUNCTION__;
    auto start = f.find("T = ") + 4;
    auto end = f.find_first_of(";]", start);
    std::string_view full = f.substr(start, end - start);
    // Template arguments may hold "::" of their own; drop them before looking for the last one.
    full = full.substr(0, full.find('<'));
    auto colon = full.rfind("::");
    return colon == std::string_view::npos ? full : full.substr(colon + 2);
}
}  // namespace Detail

// A service: a component class with one live instance in each runtime, reached through the
// class. The registered instance lives in a slot of the runtime's services, so a new runtime
// (tests make many) starts with none.
template <class T>
class Singleton : public Engine::Component {
public:
    static T* Instance() {
        Slot* slot = CurrentSlot();
        if (!slot)
            return nullptr;
        if (!slot->Instance)
            CreateInstance();
        return slot->Instance;
    }

    static constexpr std::string_view ClassName() { return Detail::SimpleClassName<T>(); }

protected:
    Singleton() = default;
    // A service whose object does not survive scene loads ends with its scene; forget it then, so
    // that Instance never hands out a destroyed object.
    ~Singleton() override {
        if (m_slot && m_slot->Base == this) {
            m_slot->Base = nullptr;
            m_slot->Instance = nullptr;
        }
    }

    // The first instance wins; a later copy removes its whole object.
    void Awake() final {
        Engine::Runtime& runtime = Owner()->GetRuntime();
        Slot& slot = runtime.Get<Slot>();
        if (slot.Instance && slot.Instance != this) {
            runtime.Destroy(Owner());
            return;
        }
        slot.Instance = static_cast<T*>(this);
        slot.Base = this;
        m_slot = &slot;
        if (FindSingletonAttribute().DontDestroyOnLoad())
            runtime.DontDestroyOnLoad(Owner());
    }

private:
    struct Slot {
        T* Instance = nullptr;
        // The same instance seen as this base: its destructor runs after T's, when Instance may
        // no longer be converted.
        const Singleton* Base = nullptr;
    };

    static Slot* CurrentSlot() {
        auto* runtime = Engine::Runtime::Current();
        return runtime ? &runtime->Get<Slot>() : nullptr;
    }

    static SingletonAttribute FindSingletonAttribute() {
        if constexpr (HasSingletonAttribute<T>)
            return T::SingletonAttributeValue;
        else
            return SingletonAttribute(false, false);
    }

    static void CreateInstance() {
        Slot* slot = CurrentSlot();
        if (!slot || slot->Instance)
            return;
        if (!FindSingletonAttribute().CreateWhenAccessed())
            return;
        auto* object = Engine::GameObject::Create(std::string(ClassName()));
        if (!object)
            return;
        T* added = object->AddComponent<T>();
        slot->Instance = added;
    }

    // Services end after the objects of their runtime, so the slot outlives this component.
    Slot* m_slot = nullptr;
};

}  // namespace GW
