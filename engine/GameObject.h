#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace Engine {

class Component;
class Runtime;

// A node of the scene tree: a name, an active flag, a parent and children, and components.
// Objects are owned by their parent (roots by the runtime) and destroyed at the end of a frame.
class GameObject {
public:
    ~GameObject();
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    // Creates an object under parent, or a root of the current runtime.
    static GameObject* Create(std::string name, GameObject* parent = nullptr);

    const std::string& Name() const { return *m_name; }
    void SetName(std::string name);
    // The names from the root down, joined by '/'.
    std::string Path() const;

    bool ActiveSelf() const { return m_activeSelf; }
    bool ActiveInHierarchy() const;
    void SetActive(bool active);

    GameObject* Parent() const { return m_parent; }
    size_t ChildCount() const { return m_children.size(); }
    GameObject* Child(size_t index) const { return m_children[index].get(); }
    // Moves this object under newParent (null: makes it a root), at the end of its children.
    void SetParent(GameObject* newParent);
    // A descendant by name, or by a relative path "a/b/c".
    GameObject* Find(std::string_view path) const;
    // Only the exact path below this object.
    GameObject* FindExact(std::string_view path) const;

    bool IsDestroyed() const { return m_pendingDestroy; }
    // Moves whenever a child is added, removed, shown, hidden, destroyed or changes its
    // rectangle: a layout of the children needs a new pass only when it moved.
    uint64_t ChildrenRevision() const { return m_childrenRevision; }
    void ChildChanged() { ++m_childrenRevision; }
    // The runtime whose world holds this object.
    Runtime& GetRuntime() const { return m_runtime; }
    bool IsDontDestroyOnLoad() const;

    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>);
        auto owned = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = owned.get();
        AttachComponent(std::move(owned));
        return raw;
    }

    template <class T>
    T* GetComponent() const {
        for (auto& c : m_components)
            if (auto* t = dynamic_cast<T*>(c.get()))
                return t;
        return nullptr;
    }

    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !ActiveInHierarchy())
            return nullptr;
        if (auto* t = GetComponent<T>())
            return t;
        for (auto& child : m_children)
            if (auto* t = child->template GetComponentInChildren<T>(includeInactive))
                return t;
        return nullptr;
    }

    template <class T>
    void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
        if (!includeInactive && !ActiveInHierarchy())
            return;
        for (auto& c : m_components)
            if (auto* t = dynamic_cast<T*>(c.get()))
                out.push_back(t);
        for (auto& child : m_children)
            child->template GetComponentsInChildren<T>(out, includeInactive);
    }

    const std::vector<std::unique_ptr<Component>>& Components() const { return m_components; }

private:
    friend class Runtime;
    friend class Component;
    GameObject(Runtime& runtime, const std::string* name);

    void AttachComponent(std::unique_ptr<Component> component);
    // Runs the wake-up and enable hooks of the subtree after it became active (or was created).
    void PropagateActivation();
    void PropagateDeactivation();

    Runtime& m_runtime;
    // The runtime keeps one copy of each name: the copies of a template share theirs.
    const std::string* m_name;
    uint64_t m_childrenRevision = 1;
    GameObject* m_parent = nullptr;
    bool m_activeSelf = true;
    bool m_pendingDestroy = false;
    bool m_dontDestroyOnLoad = false;
    std::vector<std::unique_ptr<GameObject>> m_children;
    std::vector<std::unique_ptr<Component>> m_components;
};

}  // namespace Engine
