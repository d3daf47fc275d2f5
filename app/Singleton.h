#pragma once

#include <string>
#include <string_view>
#include <typeinfo>

#include "app/SingletonAttribute.h"
#include "engine/Component.h"
#include "engine/Runtime.h"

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

// A service: a component class with one live instance, reached through the class.
template <class T>
class Singleton : public Engine::Component {
public:
    static T* Instance() {
        if (!m_instance)
            CreateInstance();
        return m_instance;
    }

    static constexpr std::string_view ClassName() { return Detail::SimpleClassName<T>(); }

protected:
    Singleton() = default;
    // A service whose object does not survive scene loads ends with its scene; forget it then, so
    // that Instance never hands out a destroyed object.
    ~Singleton() override {
        if (m_registeredBase == this) {
            m_registeredBase = nullptr;
            m_instance = nullptr;
        }
    }

    // The first instance wins; a later copy removes its whole object.
    void Awake() final {
        if (m_instance && m_instance != this) {
            if (auto* rt = Engine::Runtime::Current())
                rt->Destroy(Owner());
            return;
        }
        Register(static_cast<T*>(this));
        if (FindSingletonAttribute().DontDestroyOnLoad())
            if (auto* rt = Engine::Runtime::Current())
                rt->DontDestroyOnLoad(Owner());
    }

private:
    static SingletonAttribute FindSingletonAttribute() {
        if constexpr (HasSingletonAttribute<T>)
            return T::SingletonAttributeValue;
        else
            return SingletonAttribute(false, false);
    }

    static void CreateInstance() {
        if (m_instance)
            return;
        if (!FindSingletonAttribute().CreateWhenAccessed())
            return;
        auto* object = Engine::GameObject::Create(std::string(ClassName()));
        if (!object)
            return;
        T* added = object->AddComponent<T>();
        m_instance = added;
    }

    static void Register(T* instance) {
        m_instance = instance;
        m_registeredBase = instance;
        // The app keeps one runtime for its whole life; tests make many, and a service must not
        // outlive the world it belonged to.
        static bool hooked = false;
        if (!hooked) {
            hooked = true;
            Engine::Runtime::AtRuntimeEnd([] {
                m_instance = nullptr;
                m_registeredBase = nullptr;
            });
        }
    }

    static inline T* m_instance = nullptr;
    // The same instance seen as this base: its destructor runs after T's, when m_instance may no
    // longer be converted.
    static inline const Singleton* m_registeredBase = nullptr;
};

}  // namespace GW
