#include "engine/Runtime.h"

#include <algorithm>

#include "engine/Log.h"

namespace Engine {

namespace {
Runtime* g_current = nullptr;
}  // namespace

Runtime::Runtime(Clock& clock) : m_clock(clock), m_previous(g_current) {
    g_current = this;
    m_startTime = m_clock.NowNanos();
    m_nextFrameDue = m_startTime;
}

Runtime::~Runtime() {
    // Tear down the world as a scene unload would, then the services, newest first: a service
    // may use the ones made before it until it is gone.
    for (auto& root : m_roots)
        if (!root->m_pendingDestroy)
            Destroy(root.get());
    FlushDestroyed();
    m_roots.clear();
    for (auto& hooks : m_hooks)
        hooks.DisconnectAll();
    m_hookConnections.clear();
    m_frameWaiter = nullptr;
    while (!m_services.empty()) {
        ServiceEntry entry = m_services.back();
        m_services.pop_back();
        m_serviceIndex.erase(entry.Type);
        entry.Delete(entry.Object);
    }
    g_current = m_previous;
}

Runtime* Runtime::Current() {
    return g_current;
}

void Runtime::SetScreenSize(int width, int height) {
    if (width == m_screenWidth && height == m_screenHeight)
        return;
    m_screenWidth = width, m_screenHeight = height;
    MarkLayoutChanged();
}

void Runtime::SetScreenDensity(float density) {
    if (density == m_screenDensity)
        return;
    m_screenDensity = density;
    MarkLayoutChanged();
}

const std::string* Runtime::InternName(std::string name) {
    return &*m_names.insert(std::move(name)).first;
}

GameObject* Runtime::CreateObject(std::string name, GameObject* parent) {
    return AddObject(InternName(std::move(name)), parent);
}

GameObject* Runtime::AddObject(const std::string* name, GameObject* parent) {
    ActivationChanged();
    std::unique_ptr<GameObject> obj(new GameObject(*this, name));
    GameObject* raw = obj.get();
    raw->m_parent = parent;
    if (parent)
        parent->ChildChanged();
    (parent ? parent->m_children : m_roots).push_back(std::move(obj));
    return raw;
}

GameObject* Runtime::CloneTree(const GameObject& original, GameObject* parent, CloneMap& map) {
    // Build the copy inactive so that nothing wakes before every reference is remapped.
    GameObject* copy = AddObject(
        &original.m_runtime == this ? original.m_name : InternName(*original.m_name), parent);
    copy->m_activeSelf = false;
    map.Objects[&original] = copy;
    // Exact sizes: the copies of a list's template are many, and their lists never grow.
    copy->m_components.reserve(original.m_components.size());
    size_t liveChildren = 0;
    for (auto& child : original.m_children)
        liveChildren += child->m_pendingDestroy ? 0 : 1;
    copy->m_children.reserve(liveChildren);
    for (auto& c : original.m_components) {
        auto cloned = c->Clone();
        if (!cloned) {
            Log::Error("Instantiate: a component of '" + original.Path() + "' cannot be copied");
            continue;
        }
        cloned->m_owner = copy;
        cloned->m_enabled = c->m_enabled;
        map.Components[c.get()] = cloned.get();
        copy->m_components.push_back(std::move(cloned));
    }
    for (auto& child : original.m_children)
        if (!child->m_pendingDestroy) {
            GameObject* childCopy = CloneTree(*child, copy, map);
            childCopy->m_activeSelf = child->m_activeSelf;
        }
    return copy;
}

GameObject* Runtime::Instantiate(const GameObject& original, GameObject* parent) {
    CloneMap map;
    GameObject* copy = CloneTree(original, parent, map);
    for (auto& [from, to] : map.Components)
        to->OnCloned(map);
    copy->m_activeSelf = false;
    copy->SetActive(original.m_activeSelf);
    return copy;
}

void Runtime::Destroy(GameObject* object) {
    if (!object || object->m_pendingDestroy)
        return;
    object->m_pendingDestroy = true;
    if (object->m_parent)
        object->m_parent->ChildChanged();
    MarkLayoutChanged();
    m_destroyQueue.push_back(object);
}

void Runtime::DontDestroyOnLoad(GameObject* object) {
    if (!object)
        return;
    // Survival belongs to the root: move the object to the top level as the engine does.
    if (object->m_parent)
        object->SetParent(nullptr);
    object->m_dontDestroyOnLoad = true;
}

GameObject* Runtime::Find(std::string_view path) const {
    auto slash = path.find('/');
    std::string_view head = path.substr(0, slash);
    for (auto& root : m_roots) {
        if (root->m_pendingDestroy || *root->m_name != head)
            continue;
        if (slash == std::string_view::npos)
            return root.get();
        if (auto* found = root->FindExact(path.substr(slash + 1)))
            return found;
    }
    for (auto& root : m_roots)
        if (!root->m_pendingDestroy)
            if (auto* found = root->Find(path))
                return found;
    return nullptr;
}

void Runtime::LoadScene(int index) {
    if (index < 0 || index >= static_cast<int>(m_scenes.size())) {
        Log::Error("LoadScene: no scene with index " + std::to_string(index));
        return;
    }
    m_pendingScene = index;
}

void Runtime::LoadSceneImmediately(int index) {
    if (index < 0 || index >= static_cast<int>(m_scenes.size())) {
        Log::Error("LoadScene: no scene with index " + std::to_string(index));
        return;
    }
    for (auto& root : m_roots)
        if (!root->m_dontDestroyOnLoad)
            Destroy(root.get());
    FlushDestroyed();
    m_activeScene = index;
    ++m_sceneLoads;
    m_scenes[index](*this);
}

void Runtime::SnapshotLiveComponents() {
    if (m_snapshotUpdateSetEpoch == m_updateSetEpoch && !m_freedSinceSnapshot) {
        m_snapshotEpoch = m_activationEpoch;
        return;
    }
    ++m_updateSetRebuilds;
    // Snapshot first: hooks may create or destroy objects while we walk. The walk keeps one
    // frame per level (not every waiting sibling), so its stack stays as small as the tree is deep.
    auto& all = m_componentScratch;
    auto& stack = m_walkScratch;
    all.clear();
    stack.clear();
    auto visit = [&](GameObject* o) {
        if (!o->m_activeSelf || o->m_pendingDestroy)
            return;
        for (auto& c : o->m_components)
            if (!c->m_inheritsUpdate || c->HasRoutines())
                all.push_back(c.get());
        stack.push_back({o, 0});
    };
    for (auto& root : m_roots) {
        visit(root.get());
        while (!stack.empty()) {
            WalkFrame& top = stack.back();
            if (top.Next == top.Object->m_children.size()) {
                stack.pop_back();
                continue;
            }
            visit(top.Object->m_children[top.Next++].get());
        }
    }
    m_snapshotEpoch = m_activationEpoch;
    m_snapshotUpdateSetEpoch = m_updateSetEpoch;
    m_freedSinceSnapshot = false;
}

template <class Fn>
void Runtime::ForEachLiveComponent(Fn&& fn) {
    // Every object in the snapshot was active when it was taken; only a change since then makes
    // a component's hierarchy worth climbing again.
    auto& all = m_componentScratch;
    for (size_t i = 0; i < all.size(); ++i) {
        Component* c = all[i];
        if (!c->m_started || !c->m_enabled || c->m_destroyed || c->m_owner->m_pendingDestroy)
            continue;
        if (m_activationEpoch != m_snapshotEpoch && !c->IsActiveAndEnabled())
            continue;
        fn(c);
    }
}

void Runtime::RunStarts() {
    // Components woken during this pass start in the next frame, after all wake-ups of theirs.
    auto& queue = m_startScratch;
    queue.clear();
    queue.swap(m_startQueue);
    for (Component* c : queue) {
        if (c->m_started || c->m_destroyed || c->m_owner->IsDestroyed())
            continue;
        if (!c->IsActiveAndEnabled()) {
            continue;  // Queued again when it is enabled.
        }
        c->m_started = true;
        UpdateSetChanged();
        c->Start();
    }
    queue.clear();
}

void Runtime::RunHooks(Phase phase) {
    m_hooks[static_cast<int>(phase)].Emit();
}

int Runtime::AddHook(Phase phase, Hook hook) {
    int id = m_nextHookId++;
    m_hookConnections.emplace(id, m_hooks[static_cast<int>(phase)].Connect(std::move(hook)));
    return id;
}

void Runtime::RemoveHook(int id) {
    // Dropping the connection disconnects the hook.
    m_hookConnections.erase(id);
}

void Runtime::RunFrame() {
    int64_t now = m_clock.NowNanos();
    m_deltaTime = m_lastFrameStart < 0 ? 0.0 : (now - m_lastFrameStart) / 1e9;
    m_lastFrameStart = now;
    m_frameTime = now - m_startTime;
    ++m_frameCount;

    m_input.BeginFrame();
    RunHooks(Phase::BeforeUpdate);
    RunStarts();
    SnapshotLiveComponents();
    ForEachLiveComponent([](Component* c) {
        // Kept for its routines only.
        if (!c->m_inheritsUpdate)
            c->Update();
    });
    if (m_freedSinceSnapshot)
        SnapshotLiveComponents();  // An update loaded a scene at once.
    ForEachLiveComponent([this](Component* c) {
        if (c->HasRoutines())
            c->StepRoutines(m_frameTime);
    });
    RunHooks(Phase::AfterUpdate);
    FlushDestroyed();
    if (m_pendingScene >= 0) {
        int scene = std::exchange(m_pendingScene, -1);
        LoadSceneImmediately(scene);
    }
    RunHooks(Phase::EndOfFrame);
}

void Runtime::WaitForNextFrame() {
    if (m_targetFrameRate <= 0)
        return;
    int64_t period = 1000000000LL / m_targetFrameRate;
    m_nextFrameDue += period;
    int64_t now = m_clock.NowNanos();
    // After a long stall start counting afresh instead of racing to catch up.
    if (m_nextFrameDue < now - period)
        m_nextFrameDue = now;
    if (m_frameWaiter)
        m_frameWaiter(m_clock, m_nextFrameDue);
    else
        m_clock.SleepUntil(m_nextFrameDue);
}

void Runtime::RequestQuit(int exitCode) {
    if (!m_quit)
        m_exitCode = exitCode;
    m_quit = true;
}

void Runtime::FlushDestroyed() {
    while (!m_destroyQueue.empty()) {
        std::vector<GameObject*> queue;
        queue.swap(m_destroyQueue);
        for (GameObject* o : queue) {
            auto& list = o->m_parent ? o->m_parent->m_children : m_roots;
            auto it = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == o; });
            if (it == list.end())
                continue;  // Already gone with a destroyed ancestor.
            std::unique_ptr<GameObject> owned = std::move(*it);
            list.erase(it);
            DestroyNow(std::move(owned));
        }
    }
}

void Runtime::DestroyNow(std::unique_ptr<GameObject> object) {
    m_freedSinceSnapshot = true;
    MarkLayoutChanged();
    // Disable and destroy the whole subtree, parents before children, then free it.
    std::vector<GameObject*> order;
    std::vector<GameObject*> stack{object.get()};
    while (!stack.empty()) {
        GameObject* o = stack.back();
        stack.pop_back();
        o->m_pendingDestroy = true;
        order.push_back(o);
        for (auto it = o->m_children.rbegin(); it != o->m_children.rend(); ++it)
            stack.push_back(it->get());
    }
    for (GameObject* o : order)
        for (auto& c : o->m_components)
            if (c->m_onEnableCalled) {
                c->m_onEnableCalled = false;
                c->OnDisable();
            }
    for (GameObject* o : order)
        for (auto& c : o->m_components) {
            if (c->m_routines)
                c->m_routines->clear();
            c->m_destroyed = true;
            std::erase(m_startQueue, c.get());
            if (c->m_awoken)
                c->OnDestroy();
        }
    // Nested queue entries of this subtree are already gone with it.
    std::erase_if(m_destroyQueue, [&](GameObject* q) {
        return std::find(order.begin(), order.end(), q) != order.end();
    });
}

}  // namespace Engine
