/*
 * Keeps the scene tree and decides when components get Awake, OnEnable and OnDisable. An object is
 * active in the hierarchy only while its own flag and those of all its ancestors are set.
 * SetActive and SetParent change that state for a whole subtree and send the hooks down through
 * it; AttachComponent does the same for one new component. Flags on the component record which
 * hooks have run. A hook may change the tree or destroy the object, so the state is checked again
 * after Awake.
 */
#include "engine/GameObject.h"

#include <algorithm>

#include "engine/Component.h"
#include "engine/Log.h"
#include "engine/Runtime.h"

namespace Engine {

GameObject::GameObject(Runtime& runtime, const std::string* name)
    : m_runtime(runtime), m_name(name) {}

void GameObject::SetName(std::string name) {
    m_name = m_runtime.InternName(std::move(name));
}

GameObject::~GameObject() = default;

GameObject* GameObject::Create(std::string name, GameObject* parent) {
    // A parent's own runtime wins over the current one, so a child lives in the same world as its
    // parent.
    Runtime* rt = parent ? &parent->m_runtime : Runtime::Current();
    return rt ? rt->CreateObject(std::move(name), parent) : nullptr;
}

std::string GameObject::Path() const {
    std::string path = *m_name;
    for (auto* p = m_parent; p; p = p->m_parent)
        path = *p->m_name + "/" + path;
    return path;
}

bool GameObject::ActiveInHierarchy() const {
    for (auto* o = this; o; o = o->m_parent)
        if (!o->m_activeSelf)
            return false;
    return true;
}

// Only the root's flag counts; one set on a child has no effect here.
bool GameObject::IsDontDestroyOnLoad() const {
    const GameObject* root = this;
    while (root->m_parent)
        root = root->m_parent;
    return root->m_dontDestroyOnLoad;
}

void GameObject::SetActive(bool active) {
    if (m_activeSelf == active)
        return;
    m_runtime.ActivationChanged();
    if (m_parent)
        m_parent->ChildChanged();
    bool parentActive = !m_parent || m_parent->ActiveInHierarchy();
    // Deactivation runs while the flag is still set, and activation after it is set, because both
    // walks stop at an object whose own flag is off. Under an inactive parent only the flag
    // changes.
    if (!active && parentActive)
        PropagateDeactivation();
    m_activeSelf = active;
    if (active && parentActive)
        PropagateActivation();
}

void GameObject::PropagateActivation() {
    if (!m_activeSelf || m_pendingDestroy)
        return;
    // Index loops: a hook may add components or children.
    for (size_t i = 0; i < m_components.size(); ++i) {
        Component* c = m_components[i].get();
        if (!c->m_awoken) {
            c->m_awoken = true;
            c->Awake();
            if (m_pendingDestroy)
                return;
        }
        // Awake may have disabled the component or hidden an ancestor, so activity is asked
        // afresh.
        if (c->m_enabled && !c->m_onEnableCalled && ActiveInHierarchy()) {
            // Marked before the call, so a nested activation started by OnEnable does not enable
            // it twice.
            c->m_onEnableCalled = true;
            c->OnEnable();
            // A component that has already started is enabled again without a second start.
            if (!c->m_started)
                m_runtime.QueueStart(c);
        }
    }
    for (size_t i = 0; i < m_children.size(); ++i)
        m_children[i]->PropagateActivation();
}

// m_awoken stays set, so a later activation calls OnEnable but not Awake.
void GameObject::PropagateDeactivation() {
    if (!m_activeSelf)
        return;
    for (size_t i = 0; i < m_components.size(); ++i) {
        Component* c = m_components[i].get();
        if (c->m_onEnableCalled) {
            c->m_onEnableCalled = false;
            c->OnDisable();
        }
    }
    for (size_t i = 0; i < m_children.size(); ++i)
        m_children[i]->PropagateDeactivation();
}

void GameObject::AttachComponent(std::unique_ptr<Component> component) {
    Component* c = component.get();
    c->m_owner = this;
    m_components.push_back(std::move(component));
    m_runtime.ActivationChanged();
    if (m_parent)
        m_parent->ChildChanged();
    if (!ActiveInHierarchy() || m_pendingDestroy)
        return;  // Wakes on its first activation.
    c->m_awoken = true;
    c->Awake();
    if (m_pendingDestroy || c->m_destroyed)
        return;
    if (c->m_enabled && ActiveInHierarchy()) {
        c->m_onEnableCalled = true;
        c->OnEnable();
        m_runtime.QueueStart(c);
    }
}

void GameObject::SetParent(GameObject* newParent) {
    if (newParent == m_parent)
        return;
    // Walks up from the new parent: moving a under c in a/b/c meets c, b, then a, and is refused.
    // The object itself as parent is caught at the first step.
    for (auto* p = newParent; p; p = p->m_parent)
        if (p == this) {
            Log::Error("GameObject::SetParent: an object cannot become its own descendant");
            return;
        }
    m_runtime.ActivationChanged();
    bool wasActive = ActiveInHierarchy();
    auto& from = m_parent ? m_parent->m_children : m_runtime.m_roots;
    auto it = std::find_if(from.begin(), from.end(), [&](auto& p) { return p.get() == this; });
    if (it == from.end())
        return;
    // Ownership is taken out before the erase, which would otherwise leave the entry to destroy
    // this object.
    std::unique_ptr<GameObject> self = std::move(*it);
    from.erase(it);
    if (m_parent)
        m_parent->ChildChanged();
    if (newParent)
        newParent->ChildChanged();
    m_parent = newParent;
    (newParent ? newParent->m_children : m_runtime.m_roots).push_back(std::move(self));
    // If activity is the same before and after the move, no hooks run.
    bool nowActive = ActiveInHierarchy();
    if (wasActive && !nowActive) {
        // Deactivate as seen before the move.
        bool saved = m_activeSelf;
        PropagateDeactivation();
        m_activeSelf = saved;
    } else if (!wasActive && nowActive) {
        PropagateActivation();
    }
}

GameObject* GameObject::FindExact(std::string_view path) const {
    auto slash = path.find('/');
    // Without a slash, the head is the whole path.
    std::string_view head = path.substr(0, slash);
    for (auto& child : m_children) {
        if (child->m_pendingDestroy || *child->m_name != head)
            continue;
        if (slash == std::string_view::npos)
            return child.get();
        // Siblings may share a name: for "a/b", a first "a" without a "b" does not end the search,
        // and the next "a" is tried.
        if (auto* found = child->FindExact(path.substr(slash + 1)))
            return found;
    }
    return nullptr;
}

GameObject* GameObject::Find(std::string_view path) const {
    // The path below this object, or else the same path starting deeper down, nearest first.
    if (auto* found = FindExact(path))
        return found;
    // Each child searches its whole subtree, with the full path, before the next child is asked.
    for (auto& child : m_children)
        if (!child->m_pendingDestroy)
            if (auto* found = child->Find(path))
                return found;
    return nullptr;
}

}  // namespace Engine
