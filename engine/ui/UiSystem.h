#pragma once

#include <array>
#include <cstdint>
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
class ListView;
class PointerHandler;

// The UI pass over the object tree: places every active rectangle, draws the graphics in
// hierarchy order (parents first, siblings in order), clips and culls scroll views, routes the
// pointer to the top-most active control and the wheel and drags to the scroll view under it, and
// moves the keyboard focus. Inactive objects are neither drawn nor hit.
class UiSystem {
public:
    explicit UiSystem(Runtime& runtime);
    ~UiSystem();
    UiSystem(const UiSystem&) = delete;
    UiSystem& operator=(const UiSystem&) = delete;

    void UpdateLayout();
    // The same, skipped while the runtime's layout revision has not moved since the last pass.
    void UpdateLayoutIfChanged();
    // Pointer, wheel, focus and scroll keys of this frame's input. The back key that closes an
    // open drop-down is taken from the input.
    void ProcessInput(Input& input);
    // Places, then draws over a cleared frame (not presented).
    void Draw(Renderer& renderer, Color clear);

    // The top-most object under a screen point that catches the pointer, or null.
    GameObject* HitTest(Vec2 screen) const;
    // The scroll view that a wheel or a drag at a screen point moves: the innermost one whose
    // viewport holds the point, unless something drawn above it catches the pointer there.
    ScrollView* ScrollViewAt(Vec2 screen) const;

    // The control with the keyboard focus (null for none), and whether its ring shows: after
    // keyboard use, until the pointer is pressed.
    PointerHandler* Focused() const { return m_focused; }
    // Gives the focus to a control (the same control in another layout after a turn, say); its
    // ring shows when the focus' ring showed.
    void MoveFocusTo(PointerHandler* h) { SetFocus(h, m_focusVisible && h); }
    // The same for the row of a list's item, once the list is next placed: a list that was
    // hidden has no rows until then.
    void MoveFocusToItem(ListView& list, size_t item);
    bool FocusRingVisible() const { return m_focusVisible && m_focused; }
    // The controls that Tab visits, in reading order: top to bottom, then left to right, with a
    // scroll view's controls together where the view is, in their list order.
    const std::vector<PointerHandler*>& FocusOrder();
    Color FocusRingColor = Color::Rgb(0xffd27a);

    struct Stats {
        int GraphicsDrawn = 0;
        int ObjectsCulled = 0;  // subtrees of scroll views left out because they were off view
    };
    const Stats& LastDraw() const { return m_stats; }

    // Pointer movement (pixels) that turns a press into a drag of a scroll view.
    static constexpr float DRAG_THRESHOLD = 8;
    // The pointer's speed is measured over this last stretch of a drag.
    static constexpr int64_t FLING_WINDOW_NANOS = 100'000'000;

private:
    uint64_t m_laidOutRevision = 0;
    struct Entry {
        Graphic* G;
        RectTransform* T;
        int Clip;  // index into m_clips, -1 for none
    };
    struct HandlerEntry {
        PointerHandler* H;
        RectTransform* T;
        int Clip;
        size_t DrawnAfter;  // how many graphics come before it in draw order
    };
    struct ScrollEntry {
        ScrollView* View;
        int Clip;  // its viewport (within any outer clip)
        // Its subtree's graphics in m_entries: [First, End).
        size_t First, End;
    };
    struct FocusCandidate {
        PointerHandler* H;
        RectTransform* T;
        ScrollView* In;  // the innermost scroll view it sits in
        RectF Where;     // its screen rectangle, or its scroll view's viewport
        size_t Order;    // hierarchy order
    };
    struct DragSample {
        int64_t Time;
        float Y;
    };

    void PlaceTree(GameObject* object, RectTransform* parent, float scale, int clip, bool isContent,
                   bool isEntry);
    int HitIndex(Vec2 screen) const;
    PointerHandler* HandlerAt(Vec2 screen) const;
    bool IsLive(const PointerHandler* h) const;
    bool IsLive(const ScrollView* s) const;
    const HandlerEntry* FindHandler(const PointerHandler* h) const;
    const ScrollEntry* FindScroll(const ScrollView* s) const;

    void ProcessPointer(const Input& input);
    void ProcessKeys(Input& input);
    void CollectFocusable(GameObject* object, ScrollView* in);
    void MoveFocus(int step, bool wrap);
    // The list whose row holds the control, and the item it shows there; null for none.
    static ListView* ListOf(const PointerHandler* h, size_t& item);
    // Shows a list's item and returns its row's control.
    static PointerHandler* FocusItem(ListView& list, size_t item);
    void SetFocus(PointerHandler* h, bool visible);
    // Popups: what opened or closed since the last pass moves the focus in or back.
    void SyncPopups();
    GameObject* TopBackdrop() const;
    GameObject* CoverOf(const PointerHandler* h) const;
    void EnterPopup(GameObject* popup, PointerHandler* first);
    PointerHandler* FirstControlIn(GameObject* popup);
    bool IsPlaced(const GameObject* object) const;
    bool IsOpenPopup(const GameObject* object) const;
    // Active in the tree though not placed by this pass (scrolled out of view, say).
    bool IsShownInTree(const PointerHandler* h) const;
    void DrawFocusRing(Renderer& renderer);
    float ReleaseSpeed() const;

    Runtime& m_runtime;
    int64_t m_pass = 0;
    std::vector<Entry> m_entries;            // graphics in draw order
    std::vector<RectF> m_clips;              // screen rectangles
    std::vector<HandlerEntry> m_handlers;    // live this pass
    std::vector<ScrollEntry> m_scrollViews;  // live this pass, in draw order
    Stats m_stats;
    int m_culled = 0;

    PointerHandler* m_pressed = nullptr;
    PointerHandler* m_hovered = nullptr;
    ScrollView* m_dragView = nullptr;
    bool m_dragging = false;
    Vec2 m_pressAt{}, m_lastPointer{};
    std::array<DragSample, 8> m_samples{};
    size_t m_sampleCount = 0;

    PointerHandler* m_focused = nullptr;
    size_t m_focusedItem = static_cast<size_t>(-1);  // the list item it shows, if it is a row
    bool m_focusVisible = false;
    // The popups the focus moved into, oldest first, each with the control it goes back to when
    // the popup closes. Compared by address only: a closed popup may be gone.
    struct OpenPopup {
        GameObject* Popup;
        PointerHandler* Return;
    };
    std::vector<OpenPopup> m_popups;
    int64_t m_popupsPass = 0;
    // The focused control at the last look for popups, where it was, and whether it was covered.
    const PointerHandler* m_syncFocused = nullptr;
    RectF m_syncRect{};
    bool m_syncCovered = false;
    // The keyboard was used since the pointer was last pressed: a popup it opened shows its ring.
    bool m_keyboardUsed = false;
    // A list item to focus after the next pass; its scroll view tells whether the list is there.
    struct PendingItem {
        ListView* List = nullptr;
        ScrollView* View = nullptr;
        size_t Item = 0;
        bool Visible = false;
    } m_pendingItem;
    std::vector<FocusCandidate> m_candidates;
    std::vector<PointerHandler*> m_focusOrder;
};

}  // namespace Engine
