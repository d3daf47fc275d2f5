#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <unordered_map>
#include <vector>

#include "engine/Routine.h"

namespace Engine {

class GameObject;
class Component;
class Runtime;

// Old-to-new object and component pointers of one Instantiate call.
struct CloneMap {
    std::unordered_map<const GameObject*, GameObject*> Objects;
    std::unordered_map<const Component*, Component*> Components;

    // Rewrites a reference into the copied tree; a reference to outside the tree stays as it is.
    template <class T>
    void Remap(T*& ref) const {
        if constexpr (std::is_base_of_v<GameObject, T>) {
            auto it = Objects.find(ref);
            if (it != Objects.end())
                ref = static_cast<T*>(it->second);
        } else {
            auto it = Components.find(ref);
            if (it != Components.end())
                ref = static_cast<T*>(it->second);
        }
    }
};

using RoutineId = uint64_t;

// Behaviour attached to a game object. The runtime calls the hooks in the order
// Awake (when added to an active object, or on its first activation), OnEnable, Start (before the
// first Update), Update (once per frame), OnDisable, OnDestroy.
class Component {
public:
    virtual ~Component();

    GameObject* Owner() const { return m_owner; }
    // The world this component lives in: the way a component reaches the runtime and its
    // services. Code outside any component asks Runtime::Current().
    Runtime& GetRuntime() const;
    template <class T>
    T* GetComponent() const;

    bool IsEnabled() const { return m_enabled; }
    void SetEnabled(bool enabled);
    // Enabled, and its object active in the hierarchy.
    bool IsActiveAndEnabled() const;

    // Starts a routine on this component; it runs at once up to its first wait and is then stepped
    // once per frame after Update while the component is active. It ends with the component.
    RoutineId StartRoutine(Routine routine);
    void StopRoutine(RoutineId id);
    void StopAllRoutines();
    bool IsRoutineRunning(RoutineId id) const;

    // Deep copy for Instantiate; components that cannot be copied return null.
    virtual std::unique_ptr<Component> Clone() const { return nullptr; }
    // After a copy: point references into the template at the copied objects.
    virtual void OnCloned(const CloneMap&) {}
    // Adds what this component shows to the object dump of the script driver.
    virtual void Describe(nlohmann::json&) const {}

    // Tell the runtime that the picture changed: a change of geometry (sizes, positions, texts,
    // what is shown) needs a layout pass and a redraw; a change of look (colours, sprites) only
    // a redraw. Frames without either draw nothing.
    void MarkLayoutChanged() const;
    void MarkLookChanged() const;

protected:
    Component() = default;
    Component(const Component&) : Component() {}
    Component& operator=(const Component&) = delete;

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    // A component without an Update of its own is left out of the frame's update pass after its
    // first call.
    virtual void Update();
    virtual void OnDisable() {}
    virtual void OnDestroy() {}

private:
    friend class GameObject;
    friend class Runtime;

    void StepRoutines(int64_t now);

    struct RoutineSlot {
        RoutineId Id;
        Routine Body;
        bool Stopped = false;
    };
    bool HasRoutines() const { return m_routines && !m_routines->empty(); }
    // Drops the slots of routines that ended or were stopped, and the list with its last one.
    void PruneRoutines(bool stoppedOnly);

    GameObject* m_owner = nullptr;
    // Few components run routines: the list is made by the first one, so that the thousands of
    // components of a long list carry a pointer each and nothing more.
    std::unique_ptr<std::vector<RoutineSlot>> m_routines;
    bool m_enabled = true;
    bool m_awoken = false;
    bool m_started = false;
    bool m_onEnableCalled = false;
    bool m_destroyed = false;
    bool m_steppingRoutines = false;
    bool m_inheritsUpdate = false;
};

// Components that can be copied by Instantiate derive through this.
template <class Derived, class Base = Component>
class Cloneable : public Base {
public:
    std::unique_ptr<Component> Clone() const override {
        return std::make_unique<Derived>(static_cast<const Derived&>(*this));
    }
};

}  // namespace Engine

#include "engine/GameObject.h"

namespace Engine {
template <class T>
T* Component::GetComponent() const {
    return m_owner ? m_owner->GetComponent<T>() : nullptr;
}
inline Runtime& Component::GetRuntime() const {
    return m_owner->GetRuntime();
}
}  // namespace Engine
