#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/Clock.h"
#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Signal.h"

namespace Engine {

// The world and its frame loop: root objects, scenes by index, the start queue, deferred
// destruction, routines, frame pacing, input and screen size. One runtime is current at a time.
class Runtime {
public:
    explicit Runtime(Clock& clock);
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // The runtime being run, or null outside one: the way to the runtime for code outside any
    // component (free functions, tools, tests). Components use GetRuntime().
    static Runtime* Current();

    // Objects.
    GameObject* CreateObject(std::string name, GameObject* parent = nullptr);
    // Deep copy of a template object tree under parent (null: a root); the copy is active when
    // the template is, and its components wake like new ones.
    GameObject* Instantiate(const GameObject& original, GameObject* parent = nullptr);
    // Destroys the object and its subtree at the end of the frame.
    void Destroy(GameObject* object);
    void DontDestroyOnLoad(GameObject* object);
    size_t RootCount() const { return m_roots.size(); }
    GameObject* Root(size_t index) const { return m_roots[index].get(); }
    // The first live object by name or path "root/child/...", searching roots in order.
    GameObject* Find(std::string_view path) const;

    // Services: one instance of each type per runtime, made on first use (from the runtime when
    // T takes one, else by default) and destroyed in reverse order of creation when the runtime
    // ends, after its objects. A service with a Poll() member is polled every frame, before the
    // updates. Tests make many runtimes; each starts with none. A service that is a component
    // (ServiceComponent) lives on an object of the world instead.
    template <class T>
    T& Get();
    // The service if it was made, else null; never creates one.
    template <class T>
    T* Find() const;

    // Scenes.
    using SceneBuilder = std::function<void(Runtime&)>;
    void SetScenes(std::vector<SceneBuilder> builders) { m_scenes = std::move(builders); }
    // Single-mode load: at the end of the frame every object not marked to survive is destroyed,
    // then the scene is built.
    void LoadScene(int index);
    // Builds the scene at once (start-up, tests).
    void LoadSceneImmediately(int index);
    int ActiveSceneIndex() const { return m_activeScene; }
    // Counts scene builds; lets a waiter see a reload of the same index.
    int SceneLoadCount() const { return m_sceneLoads; }

    // Frame loop.
    void SetTargetFrameRate(int fps) { m_targetFrameRate = fps; }
    int TargetFrameRate() const { return m_targetFrameRate; }
    void SetVSyncCount(int count) { m_vsyncCount = count; }
    int VSyncCount() const { return m_vsyncCount; }
    // One frame: input, starts, updates, routines, late hooks (drawing, scripts), end of frame.
    void RunFrame();
    // Sleeps until the next frame is due (target frame rate; -1 runs unthrottled).
    void WaitForNextFrame();
    // Replaces the plain sleep between frames, for a service that has work while the frame
    // loop waits (the HTTP client reads its sockets). It must return by the given time.
    using FrameWaiter = std::function<void(Clock& clock, int64_t untilNanos)>;
    void SetFrameWaiter(FrameWaiter waiter) { m_frameWaiter = std::move(waiter); }
    void RequestQuit(int exitCode = 0);
    bool QuitRequested() const { return m_quit; }
    int ExitCode() const { return m_exitCode; }

    // Time of the current frame since the runtime began, and the last frame's length.
    int64_t TimeNanos() const { return m_frameTime; }
    double Time() const { return m_frameTime / 1e9; }
    double DeltaTime() const { return m_deltaTime; }
    int64_t FrameCount() const { return m_frameCount; }
    Clock& GetClock() { return m_clock; }

    Input& GetInput() { return m_input; }

    int ScreenWidth() const { return m_screenWidth; }
    int ScreenHeight() const { return m_screenHeight; }
    void SetScreenSize(int width, int height);
    // Pixels of the screen per standard (96 dpi) pixel of the display it is on: 1 on an ordinary
    // monitor, 2 on a high-density one. 0 when unknown (headless): the layouts then follow the
    // screen's size alone.
    float ScreenDensity() const { return m_screenDensity; }
    void SetScreenDensity(float density);

    // Revisions of what the screen shows. The layout revision moves with every change of the
    // object tree, activity, geometry or text; the look revision with those and with colours and
    // sprites. The UI lays out and the display draws only when they moved.
    void MarkLayoutChanged() { ++m_layoutRevision, ++m_lookRevision; }
    void MarkLookChanged() { ++m_lookRevision; }
    uint64_t LayoutRevision() const { return m_layoutRevision; }
    uint64_t LookRevision() const { return m_lookRevision; }

    // How many components the last update pass walked (those with an Update of their own or a
    // running routine), and how often that set was rebuilt.
    size_t UpdateSetSize() const { return m_componentScratch.size(); }
    int64_t UpdateSetRebuilds() const { return m_updateSetRebuilds; }

    // Hooks of the platform layer, run each frame in order of adding.
    enum class Phase { BeforeUpdate, AfterUpdate, EndOfFrame };
    using Hook = std::function<void()>;
    int AddHook(Phase phase, Hook hook);
    void RemoveHook(int id);

private:
    friend class GameObject;
    friend class Component;
    template <class T>
    friend class ServiceComponent;

    template <class T>
    T& MakeService();
    // The registered instance of a component service; false when there is one already.
    bool AddServiceComponent(std::type_index type, Component* instance) {
        return m_serviceComponents.try_emplace(type, instance).second;
    }
    void ForgetServiceComponent(std::type_index type, const Component* instance) {
        if (auto it = m_serviceComponents.find(type);
            it != m_serviceComponents.end() && it->second == instance)
            m_serviceComponents.erase(it);
    }

    void QueueStart(Component* c) { m_startQueue.push_back(c); }
    void RunStarts();
    // Gathers the components of active objects that have an Update of their own or running
    // routines; both the update and the routine pass walk this list. It is rebuilt only after
    // the object tree, an activity or a component's needs changed.
    void SnapshotLiveComponents();
    void UpdateSetChanged() { ++m_updateSetEpoch; }
    template <class Fn>
    void ForEachLiveComponent(Fn&& fn);
    // Bumped by every change of an object's activity or a component's enabled flag, so the walk
    // re-checks a component's hierarchy only after such a change in the same frame.
    void ActivationChanged() {
        ++m_activationEpoch;
        ++m_updateSetEpoch;
        MarkLayoutChanged();
    }
    void FlushDestroyed();
    void DestroyNow(std::unique_ptr<GameObject> object);
    void RunHooks(Phase phase);
    GameObject* CloneTree(const GameObject& original, GameObject* parent, CloneMap& map);
    GameObject* AddObject(const std::string* name, GameObject* parent);
    // The one copy of an object name; it lasts as long as the runtime.
    const std::string* InternName(std::string name);

    Clock& m_clock;
    Input m_input;
    // Before the objects: they point into it until the last one is gone.
    std::unordered_set<std::string> m_names;
    std::vector<std::unique_ptr<GameObject>> m_roots;
    std::vector<Component*> m_startQueue;
    // Reused every frame so that an idle frame allocates nothing.
    std::vector<Component*> m_startScratch;
    std::vector<Component*> m_componentScratch;
    struct WalkFrame {
        GameObject* Object;
        size_t Next;
    };
    std::vector<WalkFrame> m_walkScratch;
    uint64_t m_activationEpoch = 0;
    uint64_t m_snapshotEpoch = 0;
    uint64_t m_updateSetEpoch = 1;
    uint64_t m_snapshotUpdateSetEpoch = 0;
    int64_t m_updateSetRebuilds = 0;
    uint64_t m_layoutRevision = 1;
    uint64_t m_lookRevision = 1;
    // Set when objects are freed, which makes a snapshot taken before unusable.
    bool m_freedSinceSnapshot = false;
    std::vector<GameObject*> m_destroyQueue;
    std::vector<SceneBuilder> m_scenes;
    int m_pendingScene = -1;
    int m_activeScene = -1;
    int m_sceneLoads = 0;
    int m_targetFrameRate = 60;
    int m_vsyncCount = 0;
    bool m_quit = false;
    int m_exitCode = 0;
    int64_t m_startTime = 0;
    int64_t m_frameTime = 0;
    int64_t m_lastFrameStart = -1;
    int64_t m_nextFrameDue = 0;
    double m_deltaTime = 0;
    int64_t m_frameCount = 0;
    int m_screenWidth = 540, m_screenHeight = 960;
    float m_screenDensity = 0;
    // One signal per phase; a hook added while its phase runs waits for the next frame.
    Signal<> m_hooks[3];
    std::unordered_map<int, Signal<>::Connection> m_hookConnections;
    int m_nextHookId = 1;
    FrameWaiter m_frameWaiter;
    Runtime* m_previous = nullptr;

    struct ServiceEntry {
        std::type_index Type;
        void* Object;
        void (*Delete)(void*);
    };
    std::vector<ServiceEntry> m_services;
    std::unordered_map<std::type_index, void*> m_serviceIndex;
    std::unordered_map<std::type_index, Component*> m_serviceComponents;
};

template <class T>
T* Runtime::Find() const {
    if constexpr (std::is_base_of_v<Component, T>) {
        auto it = m_serviceComponents.find(std::type_index(typeid(T)));
        return it == m_serviceComponents.end() ? nullptr : static_cast<T*>(it->second);
    } else {
        auto it = m_serviceIndex.find(std::type_index(typeid(T)));
        return it == m_serviceIndex.end() ? nullptr : static_cast<T*>(it->second);
    }
}

template <class T>
T& Runtime::Get() {
    if (T* found = Find<T>())
        return *found;
    if constexpr (std::is_base_of_v<Component, T>) {
        static_assert(T::CREATE_WHEN_ACCESSED,
                      "this service is placed by a scene: ask Find<T>(), which may be null");
        return *CreateObject(std::string(T::ClassName()))->template AddComponent<T>();
    } else {
        return MakeService<T>();
    }
}

template <class T>
T& Runtime::MakeService() {
    T* made;
    if constexpr (std::is_constructible_v<T, Runtime&>)
        made = new T(*this);
    else
        made = new T();
    // A constructor may ask for the services it builds on; they are made, and end, around it.
    m_services.push_back(
        {std::type_index(typeid(T)), made, [](void* p) { delete static_cast<T*>(p); }});
    m_serviceIndex.emplace(std::type_index(typeid(T)), made);
    if constexpr (requires(T & t) { t.Poll(); })
        AddHook(Phase::BeforeUpdate, [made] { made->Poll(); });
    return *made;
}

}  // namespace Engine
