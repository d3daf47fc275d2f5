// [SECTION] placement and drawing  [SECTION] hit tests  [SECTION] pointer  [SECTION] keyboard focus
#include "engine/ui/UiSystem.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/GameObject.h"
#include "engine/Runtime.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/ListView.h"
#include "engine/ui/PointerHandler.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/VerticalLayout.h"

namespace Engine {

namespace {

template <class T>
T* FindOn(GameObject* o) {
    for (auto& c : o->Components())
        if (auto* t = dynamic_cast<T*>(c.get()))
            return t;
    return nullptr;
}

const Component* AsComponent(const PointerHandler* h) {
    return dynamic_cast<const Component*>(h);
}

bool IsInside(const GameObject* object, const GameObject* ancestor) {
    for (; object; object = object->Parent())
        if (object == ancestor)
            return true;
    return false;
}
}  // namespace

UiSystem::UiSystem(Runtime& runtime) : m_runtime(runtime) {}

UiSystem::~UiSystem() = default;

// [SECTION] placement and drawing ---------------------------------------------------------------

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
    size_t scrollIndex = 0;
    if (rt) {
        // A scroll view's content was laid out by the scroll view a moment ago.
        if (auto* layout = FindOn<VerticalLayout>(o))
            if (layout->IsEnabled() && !isContent)
                layout->Apply();
        RectF parentRect;
        Affine base;
        if (parent) {
            parentRect = parent->CachedRect();
            base = parent->WorldMatrix();
        } else {
            // A top-level object: the screen in its canvas' units, y up.
            float sw = static_cast<float>(m_runtime.ScreenWidth()),
                  sh = static_cast<float>(m_runtime.ScreenHeight());
            scale = Canvas::ScaleFor(o, sw, sh);
            parentRect = {0, 0, sw / scale, sh / scale};
            base = {scale, 0, 0, -scale, 0, sh};
        }
        RectTransform::Placed& placed = rt->Placement();
        if (!parent && FindOn<Canvas>(o)) {
            placed.Rect = {-parentRect.W / 2, -parentRect.H / 2, parentRect.W, parentRect.H};
            placed.World = base * Affine::Translate(parentRect.W / 2, parentRect.H / 2);
        } else {
            const RectTransform::Settings& s = rt->Get();
            placed.Rect = RectTransform::ComputeRect(parentRect, s.AnchorMin, s.AnchorMax, s.Pivot,
                                                     s.SizeDelta);
            Vec2 p = RectTransform::ComputePivotPosition(parentRect, s.AnchorMin, s.AnchorMax,
                                                         s.Pivot, s.AnchoredPosition);
            placed.World = base * Affine::Translate(p.X, p.Y) * Affine::Rotate(s.Rotation);
        }
        placed.Pass = m_pass;
        next = rt;
        // Entries of a scroll view that lie wholly outside its viewport are skipped with all below.
        if (isEntry && clip >= 0 && !rt->ScreenBounds().Overlaps(m_clips[clip])) {
            ++m_culled;
            return;
        }
        scroll = FindOn<ScrollView>(o);
        if (scroll && scroll->IsEnabled()) {
            // A list sizes its content before the offset is clamped to it, and binds the rows
            // at the offset the scroll view settled on.
            auto* list = FindOn<ListView>(o);
            if (list && !list->IsEnabled())
                list = nullptr;
            if (list)
                list->SizeContent();
            scroll->Apply();
            if (list)
                list->BindRows();
            RectF view = rt->ScreenBounds();
            m_clips.push_back(clip >= 0 ? view.Intersect(m_clips[clip]) : view);
            scrollIndex = m_scrollViews.size();
            m_scrollViews.push_back(
                {scroll, static_cast<int>(m_clips.size()) - 1, m_entries.size(), 0});
        } else {
            scroll = nullptr;
        }
        for (auto& c : o->Components()) {
            if (!c->IsEnabled())
                continue;
            if (auto* g = dynamic_cast<Graphic*>(c.get()))
                m_entries.push_back({g, rt, clip});
            if (auto* h = dynamic_cast<PointerHandler*>(c.get()))
                m_handlers.push_back({h, rt, clip, m_entries.size()});
        }
    }
    int childClip = scroll ? m_scrollViews[scrollIndex].Clip : clip;
    size_t first = 0, last = o->ChildCount();
    size_t skippedEntries = 0;
    if (isContent && rt && childClip >= 0 && rt->WorldMatrix().IsAxisAligned())
        if (auto* layout = FindOn<VerticalLayout>(o); layout && layout->IsEnabled()) {
            // Only the stacked entries that reach into the viewport are placed; the rest keep
            // their last placement until they scroll into view. The per-entry test below stays
            // exact; this range only has to contain every entry that passes it.
            const RectF& view = m_clips[childClip];
            Affine toLocal = rt->WorldMatrix().Inverse();
            float y0 = toLocal.Apply({view.X, view.Y}).Y,
                  y1 = toLocal.Apply({view.X, view.Y + view.H}).Y;
            float top = rt->CachedRect().Y + rt->CachedRect().H;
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
    if (scroll)
        m_scrollViews[scrollIndex].End = m_entries.size();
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
        UiDrawContext ctx{renderer, *e.T, e.T->WorldMatrix(), e.T->WorldMatrix().Scale(),
                          e.Clip >= 0 ? &m_clips[e.Clip] : nullptr};
        e.G->Draw(ctx);
        ++e.G->m_drawCount;
        ++m_stats.GraphicsDrawn;
    }
    renderer.SetClip(nullptr);
    DrawFocusRing(renderer);
}

void UiSystem::DrawFocusRing(Renderer& renderer) {
    if (!m_focusVisible)
        return;
    const HandlerEntry* h = FindHandler(m_focused);
    if (!h)
        return;
    // A frame just outside the control, in its scroll view's clip.
    float unit = std::max(0.5f, h->T->WorldMatrix().Scale());
    float gap = std::round(4 * unit), width = std::max(2.f, std::round(3 * unit));
    RectF r = h->T->ScreenBounds();
    r = {r.X - gap - width, r.Y - gap - width, r.W + 2 * (gap + width), r.H + 2 * (gap + width)};
    renderer.SetClip(h->Clip >= 0 ? &m_clips[h->Clip] : nullptr);
    renderer.FillRect({r.X, r.Y, r.W, width}, FocusRingColor);
    renderer.FillRect({r.X, r.Y + r.H - width, r.W, width}, FocusRingColor);
    renderer.FillRect({r.X, r.Y + width, width, r.H - 2 * width}, FocusRingColor);
    renderer.FillRect({r.X + r.W - width, r.Y + width, width, r.H - 2 * width}, FocusRingColor);
    renderer.SetClip(nullptr);
}

// [SECTION] hit tests ----------------------------------------------------------------------------

int UiSystem::HitIndex(Vec2 p) const {
    for (size_t i = m_entries.size(); i-- > 0;) {
        const Entry& e = m_entries[i];
        if (!e.G->RaycastTarget || (e.Clip >= 0 && !m_clips[e.Clip].Contains(p)))
            continue;
        Vec2 local = e.T->WorldMatrix().Inverse().Apply(p);
        const RectF& r = e.T->CachedRect();
        if (local.X >= r.X && local.X < r.X + r.W && local.Y >= r.Y && local.Y < r.Y + r.H)
            return static_cast<int>(i);
    }
    return -1;
}

GameObject* UiSystem::HitTest(Vec2 p) const {
    int i = HitIndex(p);
    return i < 0 ? nullptr : m_entries[static_cast<size_t>(i)].G->Owner();
}

PointerHandler* UiSystem::HandlerAt(Vec2 p) const {
    for (GameObject* o = HitTest(p); o; o = o->Parent())
        for (auto& c : o->Components())
            if (auto* h = dynamic_cast<PointerHandler*>(c.get()); h && h->IsInteractable())
                return h;
    return nullptr;
}

ScrollView* UiSystem::ScrollViewAt(Vec2 p) const {
    // The viewport catches the point even where nothing of it is drawn (gaps, margins), unless
    // a graphic drawn after the view's subtree covers it (a popup, an open list).
    int hit = HitIndex(p);
    ScrollView* found = nullptr;
    for (const ScrollEntry& s : m_scrollViews)
        if (m_clips[s.Clip].Contains(p) && (hit < 0 || static_cast<size_t>(hit) < s.End))
            found = s.View;  // Later in draw order is inner, or drawn above.
    return found;
}

const UiSystem::HandlerEntry* UiSystem::FindHandler(const PointerHandler* h) const {
    if (!h)
        return nullptr;
    for (const HandlerEntry& e : m_handlers)
        if (e.H == h)
            return &e;
    return nullptr;
}

const UiSystem::ScrollEntry* UiSystem::FindScroll(const ScrollView* s) const {
    if (!s)
        return nullptr;
    for (const ScrollEntry& e : m_scrollViews)
        if (e.View == s)
            return &e;
    return nullptr;
}

bool UiSystem::IsLive(const PointerHandler* h) const {
    return FindHandler(h) != nullptr;
}

ListView* UiSystem::ListOf(const PointerHandler* h, size_t& item) {
    item = ListView::NONE;
    const Component* c = AsComponent(h);
    for (GameObject* o = c ? c->Owner() : nullptr; o; o = o->Parent())
        if (auto* list = FindOn<ListView>(o)) {
            item = list->ItemAt(c->Owner());
            return item == ListView::NONE ? nullptr : list;
        }
    return nullptr;
}

bool UiSystem::IsLive(const ScrollView* s) const {
    return FindScroll(s) != nullptr;
}

// [SECTION] pointer ------------------------------------------------------------------------------

void UiSystem::ProcessInput(Input& in) {
    UpdateLayoutIfChanged();
    // Controls remembered from earlier frames may be gone (destroyed, hidden).
    if (!IsLive(m_pressed))
        m_pressed = nullptr;
    if (!IsLive(m_hovered))
        m_hovered = nullptr;
    if (!IsLive(m_dragView))
        m_dragView = nullptr, m_dragging = false;
    ProcessPointer(in);
    ProcessKeys(in);
}

float UiSystem::ReleaseSpeed() const {
    // Pixels per second over the last stretch of the drag; a pointer that rested before the
    // release has none.
    if (m_sampleCount < 2)
        return 0;
    size_t n = std::min(m_sampleCount, m_samples.size());
    const DragSample& newest = m_samples[(m_sampleCount - 1) % m_samples.size()];
    const DragSample* oldest = &newest;
    for (size_t i = 1; i < n; ++i) {
        const DragSample& s = m_samples[(m_sampleCount - 1 - i) % m_samples.size()];
        if (newest.Time - s.Time > FLING_WINDOW_NANOS)
            break;
        oldest = &s;
    }
    int64_t dt = newest.Time - oldest->Time;
    return dt <= 0 ? 0.f : (newest.Y - oldest->Y) * 1e9f / static_cast<float>(dt);
}

void UiSystem::ProcessPointer(const Input& in) {
    Vec2 p{in.PointerX(), in.PointerY()};
    int64_t now = m_runtime.TimeNanos();
    auto sample = [&] { m_samples[m_sampleCount++ % m_samples.size()] = {now, p.Y}; };
    auto unitsPerPixel = [](ScrollView* view) {
        auto* rt = view->GetComponent<RectTransform>();
        return 1.f / (rt ? std::max(1e-6f, rt->WorldMatrix().Scale()) : 1.f);
    };
    if (in.PointerPressedThisFrame()) {
        m_pressed = HandlerAt(p);
        m_dragView = ScrollViewAt(p);
        m_dragging = false;
        m_pressAt = m_lastPointer = p;
        m_sampleCount = 0;
        sample();
        m_keyboardUsed = false;
        SetFocus(m_pressed && m_pressed->IsFocusable() ? m_pressed : nullptr, false);
        if (m_dragView && m_dragView->IsMoving()) {
            // A press on gliding content catches it; that is no click.
            m_dragView->BeginDrag();
            m_dragging = true;
            m_pressed = nullptr;
        }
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
            m_dragView->BeginDrag();
        }
        if (m_dragging) {
            m_dragView->DragBy((m_lastPointer.Y - p.Y) * unitsPerPixel(m_dragView));
            m_lastPointer = p;
            // A release where the pointer last was adds no resting sample: lifting a finger
            // after a swipe must not halve the swipe's speed.
            bool resting = in.PointerReleasedThisFrame() && m_sampleCount > 0 &&
                           m_samples[(m_sampleCount - 1) % m_samples.size()].Y == p.Y;
            if (!in.PointerPressedThisFrame() && !resting)
                sample();
        }
    }
    if (in.PointerReleasedThisFrame()) {
        PointerHandler* pressed = m_pressed;
        if (m_dragView && m_dragging)
            m_dragView->EndDrag(-ReleaseSpeed() * unitsPerPixel(m_dragView));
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
    // Only a mouse hovers: a finger leaves nothing lit behind when it lifts.
    PointerHandler* hover = in.CanHover() && !m_dragging ? HandlerAt(p) : nullptr;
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
}

// [SECTION] keyboard focus -----------------------------------------------------------------------

void UiSystem::SetFocus(PointerHandler* h, bool visible) {
    bool wasShown = m_focusVisible && m_focused;
    m_focused = h;
    // A list's row shows other items as the list scrolls; the focus stays with the item.
    ListOf(h, m_focusedItem);
    m_focusVisible = visible && h;
    // Where the control is now: what appears over it later is a popup (see SyncPopups).
    const HandlerEntry* e = FindHandler(h);
    m_syncFocused = h;
    m_syncRect = e ? e->T->ScreenBounds() : RectF{};
    m_syncCovered = e && CoverOf(h);
    // The ring is drawn by this pass, not by a graphic: a moved or hidden ring is a new picture.
    if (wasShown || m_focusVisible)
        m_runtime.MarkLookChanged();
}

void UiSystem::CollectFocusable(GameObject* o, ScrollView* in) {
    if (!o->ActiveSelf() || o->IsDestroyed())
        return;
    auto* rt = o->GetComponent<RectTransform>();
    for (auto& c : o->Components())
        if (auto* h = dynamic_cast<PointerHandler*>(c.get()); h && c->IsEnabled() && rt)
            if (h->IsFocusable()) {
                // A list's rows come in the order of their items, whichever rows show them.
                size_t item = ListView::NONE;
                ListOf(h, item);
                m_candidates.push_back(
                    {h, rt, in, {}, item == ListView::NONE ? m_candidates.size() : item});
            }
    ScrollView* scroll = rt ? FindOn<ScrollView>(o) : nullptr;
    for (size_t i = 0; i < o->ChildCount(); ++i) {
        GameObject* child = o->Child(i);
        bool content =
            scroll && scroll->IsEnabled() && scroll->Content && scroll->Content->Owner() == child;
        CollectFocusable(child, content ? scroll : in);
    }
}

const std::vector<PointerHandler*>& UiSystem::FocusOrder() {
    m_candidates.clear();
    m_focusOrder.clear();
    for (size_t i = 0; i < m_runtime.RootCount(); ++i)
        CollectFocusable(m_runtime.Root(i), nullptr);
    RectF screen{0, 0, static_cast<float>(m_runtime.ScreenWidth()),
                 static_cast<float>(m_runtime.ScreenHeight())};
    // Reachable now: a control the pointer could press at its centre, or one in a scroll view
    // that the pointer could scroll to it (its entries out of view are not placed).
    std::erase_if(m_candidates, [&](FocusCandidate& c) {
        if (c.In) {
            const ScrollEntry* s = FindScroll(c.In);
            if (!s || ScrollViewAt(m_clips[s->Clip].Center()) != c.In)
                return true;
            c.Where = m_clips[s->Clip];
            return false;
        }
        if (c.T->PlacedInPass() != m_pass)
            return true;
        c.Where = c.T->ScreenBounds();
        Vec2 centre = c.Where.Center();
        return !screen.Contains(centre) || HandlerAt(centre) != c.H;
    });
    std::stable_sort(m_candidates.begin(), m_candidates.end(),
                     [](const FocusCandidate& a, const FocusCandidate& b) {
                         float ay = std::round(a.Where.Y), by = std::round(b.Where.Y);
                         if (ay != by)
                             return ay < by;
                         float ax = std::round(a.Where.X), bx = std::round(b.Where.X);
                         if (ax != bx)
                             return ax < bx;
                         return a.Order < b.Order;
                     });
    for (const FocusCandidate& c : m_candidates)
        m_focusOrder.push_back(c.H);
    return m_focusOrder;
}

PointerHandler* UiSystem::FocusItem(ListView& list, size_t item) {
    GameObject* row = list.ShowItem(item);
    if (!row)
        return nullptr;
    for (auto& c : row->Components())
        if (auto* h = dynamic_cast<PointerHandler*>(c.get());
            h && c->IsEnabled() && h->IsFocusable())
            return h;
    return nullptr;
}

void UiSystem::MoveFocus(int step, bool wrap) {
    // Within a list the focus walks its items, binding and scrolling to each in turn; only the
    // rows near the view exist, so the general order below cannot know the next one.
    size_t item = ListView::NONE;
    ListView* from = ListOf(m_focused, item);
    if (from && item == m_focusedItem) {
        const auto next = static_cast<long long>(item) + step;
        if (next >= 0 && next < static_cast<long long>(from->ItemCount()))
            if (PointerHandler* h = FocusItem(*from, static_cast<size_t>(next))) {
                SetFocus(h, true);
                return;
            }
    }
    const auto& order = FocusOrder();
    if (order.empty()) {
        SetFocus(nullptr, false);
        return;
    }
    auto it = std::find(order.begin(), order.end(), m_focused);
    int n = static_cast<int>(order.size());
    if (from && it != order.end()) {
        // Out of the list: past its first or last row in the order.
        size_t unused = 0;
        while (step > 0 && it + 1 != order.end() && ListOf(*(it + 1), unused) == from)
            ++it;
        while (step < 0 && it != order.begin() && ListOf(*(it - 1), unused) == from)
            --it;
    }
    int index;
    if (it == order.end())
        index = step > 0 ? 0 : n - 1;
    else if (wrap)
        index = ((static_cast<int>(it - order.begin()) + step) % n + n) % n;
    else
        index = std::clamp(static_cast<int>(it - order.begin()) + step, 0, n - 1);
    PointerHandler* next = order[static_cast<size_t>(index)];
    // Into a list: at its first item going forward, at its last going back.
    if (ListView* into = ListOf(next, item); into && into->ItemCount() > 0)
        if (PointerHandler* h = FocusItem(*into, step > 0 ? 0 : into->ItemCount() - 1)) {
            SetFocus(h, true);
            return;
        }
    SetFocus(next, true);
    // Bring it into view: the candidates still hold where each one sits.
    for (const FocusCandidate& c : m_candidates)
        if (c.H == next && c.In)
            c.In->ScrollIntoView(*c.T);
}

void UiSystem::MoveFocusToItem(ListView& list, size_t item) {
    m_pendingItem = {&list, list.GetComponent<ScrollView>(), item, m_focusVisible};
}

bool UiSystem::IsPlaced(const GameObject* o) const {
    for (const Entry& e : m_entries)
        if (IsInside(e.G->Owner(), o))
            return true;
    for (const HandlerEntry& h : m_handlers)
        if (const Component* c = AsComponent(h.H); c && IsInside(c->Owner(), o))
            return true;
    return false;
}

bool UiSystem::IsShownInTree(const PointerHandler* h) const {
    // Compared by address: h may have been destroyed.
    auto walk = [h](auto& self, GameObject* o) -> bool {
        if (!o->ActiveSelf() || o->IsDestroyed())
            return false;
        for (auto& c : o->Components())
            if (c->IsEnabled() && dynamic_cast<const PointerHandler*>(c.get()) == h)
                return true;
        for (size_t i = 0; i < o->ChildCount(); ++i)
            if (self(self, o->Child(i)))
                return true;
        return false;
    };
    for (size_t i = 0; i < m_runtime.RootCount(); ++i)
        if (walk(walk, m_runtime.Root(i)))
            return true;
    return false;
}

bool UiSystem::IsOpenPopup(const GameObject* o) const {
    return std::any_of(m_popups.begin(), m_popups.end(),
                       [o](const OpenPopup& p) { return p.Popup == o; });
}

GameObject* UiSystem::TopBackdrop() const {
    // A popup dims or blocks the whole screen behind it: a graphic that catches the pointer over
    // all of the screen, drawn after controls that the keyboard could reach.
    const float sw = static_cast<float>(m_runtime.ScreenWidth()),
                sh = static_cast<float>(m_runtime.ScreenHeight());
    size_t firstControl = m_entries.size();
    for (const HandlerEntry& h : m_handlers)
        if (h.H->IsFocusable())
            firstControl = std::min(firstControl, h.DrawnAfter);
    for (size_t i = m_entries.size(); i-- > firstControl;) {
        const Entry& e = m_entries[i];
        if (!e.G->RaycastTarget || e.Clip >= 0)
            continue;
        RectF r = e.T->ScreenBounds();
        if (r.X <= 0.5f && r.Y <= 0.5f && r.X + r.W >= sw - 0.5f && r.Y + r.H >= sh - 0.5f)
            return e.G->Owner();
    }
    return nullptr;
}

GameObject* UiSystem::CoverOf(const PointerHandler* h) const {
    // What the pointer would hit at the control's centre (its visible part, in a scroll view).
    const HandlerEntry* e = FindHandler(h);
    const Component* c = AsComponent(h);
    if (!e || !c)
        return nullptr;
    RectF r = e->T->ScreenBounds();
    if (e->Clip >= 0) {
        if (!r.Overlaps(m_clips[e->Clip]))
            return nullptr;
        r = r.Intersect(m_clips[e->Clip]);
    }
    GameObject* hit = HitTest(r.Center());
    if (!hit || HandlerAt(r.Center()) == h || IsInside(hit, c->Owner()))
        return nullptr;
    // The popup: the largest part of the tree above the hit that leaves the control out.
    GameObject* cover = hit;
    while (cover->Parent() && !IsInside(c->Owner(), cover->Parent()))
        cover = cover->Parent();
    // Prefer the smallest part of it that holds controls (the popup, not the whole layer).
    for (GameObject* o = hit; o; o = o == cover ? nullptr : o->Parent())
        for (const HandlerEntry& other : m_handlers)
            if (const Component* oc = AsComponent(other.H);
                oc && other.H->IsFocusable() && IsInside(oc->Owner(), o))
                return o;
    return cover;
}

PointerHandler* UiSystem::FirstControlIn(GameObject* popup) {
    // An open drop-down list starts at the chosen option.
    for (const HandlerEntry& e : m_handlers)
        if (auto* d = dynamic_cast<Dropdown*>(e.H); d && d->ListObject() == popup)
            if (PointerHandler* option = d->OptionControl(d->Value()))
                return option;
    for (PointerHandler* h : FocusOrder())
        if (const Component* c = AsComponent(h); c && IsInside(c->Owner(), popup))
            return h;
    return nullptr;
}

void UiSystem::EnterPopup(GameObject* popup, PointerHandler* first) {
    // The focused control may have gone with the last frame (a new scene): then there is none.
    const Component* focused = IsLive(m_focused) || (m_focused && IsShownInTree(m_focused))
                                   ? AsComponent(m_focused)
                                   : nullptr;
    PointerHandler* back = focused && !IsInside(focused->Owner(), popup) ? m_focused : nullptr;
    m_popups.push_back({popup, back});
    // Whatever was focused lies behind the popup now: the ring must not stay on it.
    SetFocus(first, first && (m_focusVisible || m_keyboardUsed));
}

void UiSystem::SyncPopups() {
    if (m_popupsPass == m_pass)
        return;
    m_popupsPass = m_pass;
    // Closed, newest first: the focus goes back to what had it before, when that is still there
    // to use; else into the popup below, if one is still open.
    while (!m_popups.empty() && !IsPlaced(m_popups.back().Popup)) {
        PointerHandler* back = m_popups.back().Return;
        m_popups.pop_back();
        if (back && IsLive(back) && back->IsInteractable() && !CoverOf(back)) {
            SetFocus(back, m_focusVisible);
        } else if (!IsLive(m_focused)) {
            PointerHandler* below =
                m_popups.empty() ? nullptr : FirstControlIn(m_popups.back().Popup);
            SetFocus(below, below && m_focusVisible);
        }
    }
    // Opened: a new backdrop over the screen, or something drawn over the focused control.
    if (GameObject* backdrop = TopBackdrop(); backdrop && !IsOpenPopup(backdrop))
        EnterPopup(backdrop, FirstControlIn(backdrop));
    // Only something that appears over a control that stays put: a control scrolled under a bar
    // keeps the focus.
    const HandlerEntry* focused = FindHandler(m_focused);
    RectF where = focused ? focused->T->ScreenBounds() : RectF{};
    GameObject* cover = focused ? CoverOf(m_focused) : nullptr;
    bool stayed = focused && m_focused == m_syncFocused &&
                  std::abs(where.X - m_syncRect.X) < 0.5f &&
                  std::abs(where.Y - m_syncRect.Y) < 0.5f;
    bool appeared = cover && stayed && !m_syncCovered && !IsOpenPopup(cover);
    m_syncFocused = m_focused, m_syncRect = where, m_syncCovered = cover != nullptr;
    if (appeared)
        EnterPopup(cover, FirstControlIn(cover));
}

void UiSystem::ProcessKeys(Input& in) {
    for (size_t k = 0; k < KEY_COUNT; ++k)
        if (in.KeyPresses(static_cast<Key>(k)) > 0)
            m_keyboardUsed = true;
    SyncPopups();
    // The focus leaves with its control, and with its story when a list's row scrolled away and
    // shows another.
    auto showsAnotherItem = [this] {
        size_t item = ListView::NONE;
        ListOf(m_focused, item);
        return item != m_focusedItem;
    };
    if (m_focused && ((!IsLive(m_focused) && !IsShownInTree(m_focused)) || showsAnotherItem()))
        SetFocus(nullptr, false);
    if (PendingItem pending = std::exchange(m_pendingItem, {});
        pending.List && IsLive(pending.View))
        if (PointerHandler* h = FocusItem(*pending.List, pending.Item))
            SetFocus(h, pending.Visible);
    bool arrows = in.GetKeyDown(Key::Up) || in.GetKeyDown(Key::Down);
    bool back = in.GetBackKeyDown();
    Dropdown* open = nullptr;
    for (size_t i = 0; (arrows || back) && i < m_handlers.size(); ++i)
        if (auto* d = dynamic_cast<Dropdown*>(m_handlers[i].H); d && d->IsExpanded())
            open = d;
    bool arrowsTaken = false;
    if (open && back) {
        // The back key closes the open list, keeps the chosen option and goes no further: the
        // screen under the list must not take it as its own back key. Arrows of the same frame
        // were meant for the list and are dropped with it.
        in.TakeKey(Key::Back);
        open->Hide();
        SetFocus(open, true);
        open = nullptr;
        arrowsTaken = true;
    }
    if (open) {
        // The arrows walk through the open list, starting at the chosen option.
        arrowsTaken = true;
        GameObject* list = open->ListObject();
        const Component* focused = AsComponent(m_focused);
        if (!focused || !IsInside(focused->Owner(), list)) {
            if (!IsOpenPopup(list))
                EnterPopup(list, nullptr);
            SetFocus(open->OptionControl(open->Value()), true);
        } else {
            MoveFocus(in.GetKeyDown(Key::Down) ? 1 : -1, false);
        }
    }
    for (int i = in.KeyPresses(Key::Tab) - in.KeyPresses(Key::BackTab); i != 0; i -= i > 0 ? 1 : -1)
        MoveFocus(i > 0 ? 1 : -1, true);
    if ((in.GetKeyDown(Key::Enter) || in.GetKeyDown(Key::Space)) && m_focused &&
        m_focused->IsInteractable()) {
        SetFocus(m_focused, true);
        auto* dropdown = dynamic_cast<Dropdown*>(m_focused);
        m_focused->OnPointerClick();
        if (dropdown && dropdown->IsExpanded()) {
            EnterPopup(dropdown->ListObject(), dropdown->OptionControl(dropdown->Value()));
            SetFocus(m_focused, true);
        }
    }
    // Scroll keys go to the top-most scroll view on screen.
    if (!m_scrollViews.empty()) {
        ScrollView* top = m_scrollViews.back().View;
        for (Key k : {Key::Up, Key::Down, Key::PageUp, Key::PageDown, Key::Home, Key::End})
            if (!(arrowsTaken && (k == Key::Up || k == Key::Down)))
                for (int n = in.KeyPresses(k); n > 0; --n)
                    top->OnKey(k);
    }
}

}  // namespace Engine
