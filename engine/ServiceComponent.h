#pragma once

#include <string>
#include <string_view>
#include <typeindex>

#include "engine/Component.h"
#include "engine/Runtime.h"

namespace Engine {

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

// A component that is a service of its runtime: one live instance per runtime, reached with
// Runtime::Find<T>() (null until one is placed) or, when T::CREATE_WHEN_ACCESSED, Runtime::Get<T>()
// (made on a root object named after the class on first use). The first instance wins; a later
// copy removes its whole object. With T::DONT_DESTROY_ON_LOAD its object survives scene loads; one
// that ends with its scene is forgotten then, so the runtime never hands out a destroyed service.
// A class sees the flags of its nearest base that declares them.
template <class T>
class ServiceComponent : public Component {
public:
    static constexpr bool CREATE_WHEN_ACCESSED = false;
    static constexpr bool DONT_DESTROY_ON_LOAD = false;

    static constexpr std::string_view ClassName() { return Detail::SimpleClassName<T>(); }

protected:
    ServiceComponent() = default;
    ~ServiceComponent() override {
        if (m_runtime)
            m_runtime->ForgetServiceComponent(std::type_index(typeid(T)), this);
    }

    void Awake() final {
        Runtime& runtime = GetRuntime();
        if (!runtime.AddServiceComponent(std::type_index(typeid(T)), this)) {
            runtime.Destroy(Owner());
            return;
        }
        m_runtime = &runtime;
        if (T::DONT_DESTROY_ON_LOAD)
            runtime.DontDestroyOnLoad(Owner());
    }

private:
    // Set while this is the registered instance.
    Runtime* m_runtime = nullptr;
};

}  // namespace Engine
