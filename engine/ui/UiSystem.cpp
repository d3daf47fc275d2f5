#include "engine/ui/UiSystem.h"

#include <algorithm>
#include <cmath>

#include "engine/GameObject.h"
#include "engine/Runtime.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/PointerHandler.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/VerticalLayout.h"

namespace Engine {

namespace {
UiSystem* g_current = nullptr;

template <class T>
T* FindOn(GameObject* o) {
    for (auto& c : o->Components())
        if (auto* t = dynamic_cast<T*>(c.get()))
            return t;
    return nullptr;
}
}  // namespace

UiSystem::UiSystem(Runtime& runtime) : m_runtime(runtime), m_previous(g_current) {
    g_current = this;
}

UiSystem::~UiSystem() {
    if (g_current == this)
        g_current = m_previous;
}

UiSystem* UiSystem::Current() {
    return g_current;
}

void UiSystem::UpdateLayoutIfChanged() {
    if (m_laidOutRevision != m_runtime.LayoutRevision())
        UpdateLayout();
}

void UiSystem::UpdateLayout() {
    ++m_pass;
    m_entries.clear();
    m_clips.clear();
    m_handlers.clear();
    m_scrollViews.clear();
    m_culled = 0;
    for (size_t i = 0; i < m_runtime.RootCount(); ++i)
        PlaceTree(m_runtime.Root(i), nullptr, 1, -1, false, false);
    // What the pass itself moved (layouts, scroll content) is part of this result.
    m_laidOutRevision = m_runtime.LayoutRevision();
}

void UiSystem::PlaceTree(GameObject* o, RectTransform* parent, float scale, int clip,
                         bool isContent, bool isEntry) {
    if (!o->ActiveSelf() || o->IsDestroyed())
        return;
    auto* rt = o->GetComponent<RectTransform>();
    RectTransform* next = parent;
    ScrollView* scroll = nullptr;
    if (rt) {
        // A scroll view's content was laid out by the scroll view a moment ago.
        if (auto* layout = FindOn<VerticalLayout>(o))
            if (layout->IsEnabled() && !isContent)
                layout->Apply();
        RectF parentRect;
        Affine base;
        if (parent) {
            parentRect = parent->m_cachedRect;
            base = parent->m_world;
        } else {
            // A top-level object: the screen in its canvas' units, y up.
            float sw = static_cast<float>(m_runtime.ScreenWidth()),
                  sh = static_cast<float>(m_runtime.ScreenHeight());
            scale = Canvas::ScaleFor(o, sw, sh);
            parentRect = {0, 0, sw / scale, sh / scale};
            base = {scale, 0, 0, -scale, 0, sh};
        }
        if (!parent && FindOn<Canvas>(o)) {
            rt->m_cachedRect = {-parentRect.W / 2, -parentRect.H / 2, parentRect.W, parentRect.H};
            rt->m_world = base * Affine::Translate(parentRect.W / 2, parentRect.H / 2);
        } else {
            rt->m_cachedRect = RectTransform::ComputeRect(
                parentRect, rt->m_anchorMin, rt->m_anchorMax, rt->m_pivot, rt->m_sizeDelta);
            Vec2 p = RectTransform::ComputePivotPosition(
                parentRect, rt->m_anchorMin, rt->m_anchorMax, rt->m_pivot, rt->m_anchoredPosition);
            rt->m_world = base * Affine::Translate(p.X, p.Y) * Affine::Rotate(rt->m_rotation);
        }
        rt->m_placedPass = m_pass;
        next = rt;
        // Entries of a scroll view that lie wholly outside its viewport are skipped with all below.
        if (isEntry && clip >= 0 && !rt->ScreenBounds().Overlaps(m_clips[clip])) {
            ++m_culled;
            return;
        }
        scroll = FindOn<ScrollView>(o);
        if (scroll && scroll->IsEnabled()) {
            scroll->Apply();
            m_scrollViews.push_back(scroll);
            RectF view = rt->ScreenBounds();
            m_clips.push_back(clip >= 0 ? view.Intersect(m_clips[clip]) : view);
        } else {
            scroll = nullptr;
        }
        for (auto& c : o->Components()) {
            if (!c->IsEnabled())
                continue;
            if (auto* g = dynamic_cast<Graphic*>(c.get()))
                m_entries.push_back({g, rt, clip});
            if (auto* h = dynamic_cast<PointerHandler*>(c.get()))
                m_handlers.push_back(h);
        }
    }
    int childClip = scroll ? static_cast<int>(m_clips.size()) - 1 : clip;
    size_t first = 0, last = o->ChildCount();
    size_t skippedEntries = 0;
    if (isContent && rt && childClip >= 0 && rt->m_world.IsAxisAligned())
        if (auto* layout = FindOn<VerticalLayout>(o); layout && layout->IsEnabled()) {
            // Only the stacked entries that reach into the viewport are placed; the rest keep
            // their last placement until they scroll into view. The per-entry test below stays
            // exact; this range only has to contain every entry that passes it.
            const RectF& view = m_clips[childClip];
            Affine toLocal = rt->m_world.Inverse();
            float y0 = toLocal.Apply({view.X, view.Y}).Y,
                  y1 = toLocal.Apply({view.X, view.Y + view.H}).Y;
            float top = rt->m_cachedRect.Y + rt->m_cachedRect.H;
            constexpr float SLACK = 1;
            if (layout->ChildrenInSpan(top - std::max(y0, y1) - SLACK,
                                       top - std::min(y0, y1) + SLACK, first, last))
                skippedEntries = layout->PlacedChildCount();
        }
    for (size_t i = first; i < last; ++i) {
        GameObject* child = o->Child(i);
        if (skippedEntries > 0 && child->ActiveSelf() && !child->IsDestroyed())
            --skippedEntries;
        bool childIsContent = scroll && scroll->Content && scroll->Content->Owner() == child;
        PlaceTree(child, next, scale, childClip, childIsContent, isContent);
    }
    m_culled += static_cast<int>(skippedEntries);
}

void UiSystem::Draw(Renderer& renderer, Color clear) {
    UpdateLayoutIfChanged();
    renderer.BeginFrame(clear);
    m_stats = {};
    m_stats.ObjectsCulled = m_culled;
    int currentClip = -2;
    for (auto& e : m_entries) {
        if (e.Clip != currentClip) {
            renderer.SetClip(e.Clip >= 0 ? &m_clips[e.Clip] : nullptr);
            currentClip = e.Clip;
        }
        if (e.Clip >= 0 && !e.T->ScreenBounds().Overlaps(m_clips[e.Clip]))
            continue;
        UiDrawContext ctx{renderer, *e.T, e.T->WorldMatrix(), e.T->WorldMatrix().Scale()};
        e.G->Draw(ctx);
        ++e.G->m_drawCount;
        ++m_stats.GraphicsDrawn;
    }
    renderer.SetClip(nullptr);
}

GameObject* UiSystem::HitTest(Vec2 p) const {
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
        const Entry& e = *it;
        if (!e.G->RaycastTarget || (e.Clip >= 0 && !m_clips[e.Clip].Contains(p)))
            continue;
        Vec2 local = e.T->WorldMatrix().Inverse().Apply(p);
        const RectF& r = e.T->CachedRect();
        if (local.X >= r.X && local.X < r.X + r.W && local.Y >= r.Y && local.Y < r.Y + r.H)
            return e.G->Owner();
    }
    return nullptr;
}

PointerHandler* UiSystem::HandlerAt(Vec2 p) const {
    for (GameObject* o = HitTest(p); o; o = o->Parent())
        for (auto& c : o->Components())
            if (auto* h = dynamic_cast<PointerHandler*>(c.get()); h && h->IsInteractable())
                return h;
    return nullptr;
}

ScrollView* UiSystem::ScrollViewAt(Vec2 p) const {
    for (GameObject* o = HitTest(p); o; o = o->Parent())
        if (auto* s = FindOn<ScrollView>(o); s && s->IsEnabled())
            return s;
    return nullptr;
}

bool UiSystem::IsLive(const PointerHandler* h) const {
    return h && std::find(m_handlers.begin(), m_handlers.end(), h) != m_handlers.end();
}

bool UiSystem::IsLive(const ScrollView* s) const {
    return s && std::find(m_scrollViews.begin(), m_scrollViews.end(), s) != m_scrollViews.end();
}

void UiSystem::ProcessInput(const Input& in) {
    UpdateLayoutIfChanged();
    // Controls remembered from earlier frames may be gone (destroyed, hidden).
    if (!IsLive(m_pressed))
        m_pressed = nullptr;
    if (!IsLive(m_hovered))
        m_hovered = nullptr;
    if (!IsLive(m_dragView))
        m_dragView = nullptr, m_dragging = false;

    Vec2 p{in.PointerX(), in.PointerY()};
    if (in.PointerPressedThisFrame()) {
        m_pressed = HandlerAt(p);
        m_dragView = ScrollViewAt(p);
        m_dragging = false;
        m_pressAt = m_lastPointer = p;
        if (m_pressed)
            m_pressed->SetPressed(true);
    }
    if (m_dragView && (in.PointerHeld() || in.PointerReleasedThisFrame())) {
        if (!m_dragging && std::abs(p.Y - m_pressAt.Y) > DRAG_THRESHOLD) {
            // A drag scrolls and is no click.
            m_dragging = true;
            if (m_pressed)
                m_pressed->SetPressed(false);
            m_pressed = nullptr;
            m_lastPointer = m_pressAt;
        }
        if (m_dragging) {
            auto* rt = m_dragView->GetComponent<RectTransform>();
            float scale = rt ? std::max(1e-6f, rt->WorldMatrix().Scale()) : 1.f;
            m_dragView->ScrollBy((m_lastPointer.Y - p.Y) / scale);
            m_lastPointer = p;
        }
    }
    if (in.PointerReleasedThisFrame()) {
        PointerHandler* pressed = m_pressed;
        m_pressed = nullptr;
        m_dragView = nullptr;
        m_dragging = false;
        if (pressed) {
            pressed->SetPressed(false);
            // Destruction waits for the end of the frame, so the pass's entries stay valid after
            // it.
            if (HandlerAt(p) == pressed)
                pressed->OnPointerClick();
        }
    }
    PointerHandler* hover = HandlerAt(p);
    if (hover != m_hovered) {
        if (m_hovered)
            m_hovered->SetHovered(false);
        m_hovered = hover;
        if (hover)
            hover->SetHovered(true);
    }
    if (in.WheelDelta() != 0)
        if (ScrollView* s = ScrollViewAt(p))
            s->OnWheel(in.WheelDelta());
    // Scroll keys go to the top-most scroll view on screen.
    if (!m_scrollViews.empty()) {
        ScrollView* top = m_scrollViews.back();
        for (Key k : {Key::Up, Key::Down, Key::PageUp, Key::PageDown, Key::Home, Key::End})
            if (in.GetKeyDown(k))
                top->OnKey(k);
    }
}

}  // namespace Engine
