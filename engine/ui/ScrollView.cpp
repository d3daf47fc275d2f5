/*
 * Keeps one vertical offset, in units down from the content's top, which Apply writes into the
 * content's anchored position. Keys and jumps clamp it to the scroll range. A drag runs BeginDrag,
 * DragBy, EndDrag and accumulates a raw pull, of which only a stretched part shows past an end.
 * Its release starts either a spring or a glide, which Update steps by frame time. A restored
 * offset waits in m_pending until Apply has laid the content out, because the range depends on its
 * height.
 */
#include "engine/ui/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "engine/GameObject.h"
#include "engine/Runtime.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/VerticalLayout.h"

namespace Engine {

namespace {
// A released overscroll halves about every 60 ms.
constexpr float SPRING_RATE = 12;
// Exponential decay never reaches zero, so an overscroll under half a unit snaps to the end.
constexpr float SETTLED = 0.5f;

// How far the content shows past an end for a pull of `pull` units: half the pull at first, never
// more than `limit`.
float Stretch(float pull, float limit) {
    float half = pull / 2;
    // With a limit of 90, a pull of 180 gives half = 90 and shows 90 * 90 / 180 = 45.
    return limit * half / (half + limit);
}

// Inverse of Stretch: 45 shown at a limit of 90 gives back a pull of 180. The cap just below a
// positive limit keeps the divisor above zero.
float Unstretch(float shown, float limit) {
    shown = std::min(shown, limit * 0.999f);
    return 2 * limit * shown / (limit - shown);
}
}  // namespace

float ScrollView::ViewportHeight() const {
    auto* rt = GetComponent<RectTransform>();
    return rt ? rt->Rect().H : 0;
}

float ScrollView::MaxOffset() const {
    if (!Content)
        return 0;
    // Content of 1000 in a viewport of 400 scrolls up to 600; content that fits gives 0.
    return std::max(0.f, Content->Rect().H + EndMargin - ViewportHeight());
}

float ScrollView::Overscroll() const {
    if (m_offset < 0)
        return m_offset;
    float max = MaxOffset();
    return m_offset > max ? m_offset - max : 0;
}

void ScrollView::SetOffset(float offset) {
    m_hasPending = false;
    m_velocity = 0;
    m_springing = false;
    MoveTo(std::clamp(offset, 0.f, MaxOffset()));
    // Rebases a running drag, or the next DragBy would jump back to the old pull.
    if (m_dragging)
        m_dragPull = m_offset;
}

void ScrollView::MoveTo(float offset) {
    if (offset == m_offset)
        return;
    m_offset = offset;
    MarkLayoutChanged();
}

void ScrollView::RestoreOffset(float offset) {
    // Only the lower bound is known before layout; Apply handles the upper one.
    m_pending = std::max(0.f, offset);
    m_hasPending = true;
    m_velocity = 0;
    m_springing = false;
    // The next pass applies it.
    MarkLayoutChanged();
}

bool ScrollView::OnKey(Key key) {
    // A page keeps one key step of overlap: 360 for a viewport of 400 and a step of 40.
    float page = std::max(KeyStep, ViewportHeight() - KeyStep);
    switch (key) {
        case Key::Up:
            ScrollBy(-KeyStep);
            return true;
        case Key::Down:
            ScrollBy(KeyStep);
            return true;
        case Key::PageUp:
            ScrollBy(-page);
            return true;
        case Key::PageDown:
            ScrollBy(page);
            return true;
        case Key::Home:
            SetOffset(0);
            return true;
        case Key::End:
            SetOffset(MaxOffset());
            return true;
        default:
            return false;
    }
}

void ScrollView::ScrollIntoView(const RectTransform& target, float margin) {
    if (!Content)
        return;
    // The target's rectangle in the content's space, climbing the placements (turns ignored: the
    // content of a vertical list stands upright).
    const RectTransform* t = &target;
    RectF r = t->Rect();
    while (t != Content) {
        const RectTransform* parent = t->ParentTransform();
        if (!parent)
            return;  // Not inside this view.
        Vec2 p = RectTransform::ComputePivotPosition(parent->Rect(), t->AnchorMin(), t->AnchorMax(),
                                                     t->Pivot(), t->AnchoredPosition());
        r.X += p.X, r.Y += p.Y;
        t = parent;
    }
    RectF content = Content->Rect();
    // Y grows upwards here, while offsets count down from the top edge, hence the flip.
    float top = content.Y + content.H - (r.Y + r.H);
    ScrollSpanIntoView(top, top + r.H, margin);
}

void ScrollView::ScrollSpanIntoView(float top, float bottom, float margin) {
    float view = ViewportHeight();
    float offset = Offset();
    // A span that cannot fit with both margins aligns to its top, as does one above the view.
    // Otherwise a span of 700 to 750 with margin 12 in a view of 400 at offset 0 scrolls to 750 +
    // 12 - 400 = 362.
    if (bottom - top + 2 * margin > view || top - margin < offset)
        offset = top - margin;
    else if (bottom + margin > offset + view)
        offset = bottom + margin - view;
    else
        return;
    SetOffset(offset);
}

void ScrollView::BeginDrag() {
    if (m_hasPending)
        return;
    m_dragging = true;
    m_velocity = 0;
    m_springing = false;
    // Catching content that springs back keeps it where it is shown.
    float over = Overscroll();
    if (over < 0)
        m_dragPull = -Unstretch(-over, MaxOverscroll);
    else if (over > 0)
        m_dragPull = MaxOffset() + Unstretch(over, MaxOverscroll);
    else
        m_dragPull = m_offset;
}

void ScrollView::DragBy(float units) {
    if (!m_dragging)
        return;
    float max = MaxOffset();
    // Adds to the raw pull, not the shown offset, so that reversing the drag retraces the same
    // stretch.
    m_dragPull += units;
    if (MaxOverscroll <= 0)
        m_dragPull = std::clamp(m_dragPull, 0.f, max);
    if (m_dragPull < 0)
        MoveTo(-Stretch(-m_dragPull, MaxOverscroll));
    else if (m_dragPull > max)
        MoveTo(max + Stretch(m_dragPull - max, MaxOverscroll));
    else
        MoveTo(m_dragPull);
}

void ScrollView::EndDrag(float velocity) {
    if (!m_dragging)
        return;
    m_dragging = false;
    if (Overscroll() != 0) {
        m_velocity = 0;
        m_springing = true;
        return;
    }
    velocity = std::clamp(velocity, -MAX_FLING_SPEED, MAX_FLING_SPEED);
    // A NaN passes through the clamp and fails the minimum test, so the finite check is what turns
    // it into 0.
    m_velocity = std::abs(velocity) < MIN_FLING_SPEED || !std::isfinite(velocity) ? 0 : velocity;
}

void ScrollView::Update() {
    if (m_velocity == 0 && !m_springing)
        return;
    Step(static_cast<float>(GetRuntime().DeltaTime()));
}

void ScrollView::Step(float seconds) {
    if (m_dragging || seconds <= 0)
        return;
    float max = MaxOffset();
    float offset = m_offset;
    if (m_velocity != 0) {
        // Exact for any frame length: v(t) = v0 e^(-kt), so the distance is v0 (1 - e^(-kt)) / k.
        float k = std::max(Deceleration, 1e-3f);
        float decay = std::exp(-k * seconds);
        // A fling at 1000 with a deceleration of 3.5 travels about (1000 - 20) / 3.5 = 280 units
        // before it stops.
        offset += m_velocity * (1 - decay) / k;
        m_velocity *= decay;
        if (std::abs(m_velocity) < MIN_FLING_SPEED)
            m_velocity = 0;
        // A glide stops at the ends.
        if (offset <= 0 || offset >= max) {
            offset = std::clamp(offset, 0.f, max);
            m_velocity = 0;
        }
    }
    if (m_springing) {
        float over = Overscroll() * std::exp(-SPRING_RATE * seconds);
        if (std::abs(over) < SETTLED) {
            over = 0;
            m_springing = false;
        }
        // The top end is 0, so a negative overscroll is itself the offset; past the bottom it is
        // added to max. Once settled, the offset lands exactly on the end.
        offset = over < 0 ? over : std::clamp(offset, 0.f, max) + over;
    }
    MoveTo(offset);
}

void ScrollView::OnDisable() {
    m_dragging = false;
    m_velocity = 0;
    m_springing = false;
    // The spring has just been cancelled, so the clamp brings stretched content back. A pending
    // restore is kept.
    MoveTo(std::clamp(m_offset, 0.f, MaxOffset()));
}

void ScrollView::Apply() {
    if (!Content || !Content->Owner() || Content->Owner()->IsDestroyed())
        return;
    // Laid out first, so that MaxOffset below measures the new height.
    if (auto* layout = Content->GetComponent<VerticalLayout>())
        layout->Apply();
    if (m_hasPending) {
        m_hasPending = false;
        m_offset = m_pending;
    }
    // Past an end only while a drag pulls it there or it springs back.
    if (!m_dragging && !m_springing)
        m_offset = std::clamp(m_offset, 0.f, MaxOffset());
    Vec2 p = Content->AnchoredPosition();
    Content->SetAnchoredPosition({p.X, m_offset});
}

}  // namespace Engine
