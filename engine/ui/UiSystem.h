#pragma once

#include <vector>

#include "engine/Input.h"
#include "engine/render/Geometry.h"
#include "engine/render/Renderer.h"

namespace Engine {

class Runtime;
class GameObject;
class Graphic;
class RectTransform;
class ScrollView;
class PointerHandler;

// The UI pass over the object tree: places every active rectangle, draws the graphics in
// hierarchy order (parents first, siblings in order), clips and culls scroll views, and routes
// the pointer to the top-most active control. Inactive objects are neither drawn nor hit.
class UiSystem {
public:
    explicit UiSystem(Runtime& runtime);
    ~UiSystem();
    UiSystem(const UiSystem&) = delete;
    UiSystem& operator=(const UiSystem&) = delete;

    // The UI system of the current runtime's display, if any.
    static UiSystem* Current();

    void UpdateLayout();
    // The same, skipped while the runtime's layout revision has not moved since the last pass.
    void UpdateLayoutIfChanged();
    // Pointer, wheel and scroll keys of this frame's input.
    void ProcessInput(const Input& input);
    // Places, then draws over a cleared frame (not presented).
    void Draw(Renderer& renderer, Color clear);

    // The top-most object under a screen point that catches the pointer, or null.
    GameObject* HitTest(Vec2 screen) const;

    struct Stats {
        int GraphicsDrawn = 0;
        int ObjectsCulled = 0;  // subtrees of scroll views left out because they were off view
    };
    const Stats& LastDraw() const { return m_stats; }

    // Pointer movement (pixels) that turns a press into a drag of a scroll view.
    static constexpr float DRAG_THRESHOLD = 8;

private:
    uint64_t m_laidOutRevision = 0;
    struct Entry {
        Graphic* G;
        RectTransform* T;
        int Clip;  // index into m_clips, -1 for none
    };

    void PlaceTree(GameObject* object, RectTransform* parent, float scale, int clip, bool isContent,
                   bool isEntry);
    PointerHandler* HandlerAt(Vec2 screen) const;
    ScrollView* ScrollViewAt(Vec2 screen) const;
    bool IsLive(const PointerHandler* h) const;
    bool IsLive(const ScrollView* s) const;

    Runtime& m_runtime;
    UiSystem* m_previous = nullptr;
    int64_t m_pass = 0;
    std::vector<Entry> m_entries;             // graphics in draw order
    std::vector<RectF> m_clips;               // screen rectangles
    std::vector<PointerHandler*> m_handlers;  // live this pass
    std::vector<ScrollView*> m_scrollViews;   // live this pass, in draw order
    Stats m_stats;
    int m_culled = 0;

    PointerHandler* m_pressed = nullptr;
    PointerHandler* m_hovered = nullptr;
    ScrollView* m_dragView = nullptr;
    bool m_dragging = false;
    Vec2 m_pressAt{}, m_lastPointer{};
};

}  // namespace Engine
