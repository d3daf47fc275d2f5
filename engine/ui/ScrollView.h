#pragma once

#include "engine/Component.h"
#include "engine/Input.h"

namespace Engine {

class RectTransform;

// A vertically scrolling viewport (its own rectangle, which clips) over a content rectangle
// anchored at its top. Scrolls by wheel, drag and keys; only children inside the viewport are
// drawn or receive the pointer. A drag released with speed glides on and slows down, frame by
// frame; a drag past either end stretches a little and springs back when let go.
class ScrollView final : public Cloneable<ScrollView> {
public:
    RectTransform* Content = nullptr;
    float WheelStep = 60;  // units per wheel notch
    float KeyStep = 40;    // units per arrow key
    // How fast a fling slows down: its speed falls by e every 1/Deceleration seconds.
    float Deceleration = 3.5f;
    // A drag pulls the content at most this far past an end (units); 0 stops it at the ends.
    float MaxOverscroll = 90;
    // Room left below the content at the bottom end (units), so that its last part need not
    // touch the viewport's edge.
    float EndMargin = 0;

    static constexpr float MAX_FLING_SPEED = 6000;  // units per second
    static constexpr float MIN_FLING_SPEED = 20;    // slower than this, a glide stops

    // Units scrolled down from the top, within [0, MaxOffset()] except while a drag stretches it
    // past an end or it springs back. An offset waiting for the content's first layout counts.
    float Offset() const { return m_hasPending ? m_pending : m_offset; }
    // Jumps there (clamped) and stops any glide.
    void SetOffset(float offset);
    void ScrollBy(float units) { SetOffset(Offset() + units); }
    // Sets the offset at the next UI pass, after the content is laid out: for a view that is not
    // shown yet (a layout coming back after a turn, a list being rebuilt).
    void RestoreOffset(float offset);
    float MaxOffset() const;

    void OnWheel(float notches) { ScrollBy(-notches * WheelStep); }
    // True when the key scrolls.
    bool OnKey(Key key);
    // Scrolls the least distance that shows the rectangle (a descendant of the content) whole,
    // with a margin; a rectangle taller than the viewport shows its top.
    void ScrollIntoView(const RectTransform& target, float margin = 12);
    // The same for a span of the content, in units down from its top edge.
    void ScrollSpanIntoView(float top, float bottom, float margin = 12);

    // Pointer drags, from the UI system: the content follows the pointer (units, positive scrolls
    // down); the release hands over the pointer's speed in units per second.
    void BeginDrag();
    void DragBy(float units);
    void EndDrag(float velocity);
    // Gliding, or springing back from past an end.
    bool IsMoving() const { return m_velocity != 0 || m_springing; }
    float Velocity() const { return m_velocity; }
    // Past the top (negative) or the bottom (positive), in units.
    float Overscroll() const;

    void OnCloned(const CloneMap& map) override { map.Remap(Content); }

    // The UI pass: lays out and clamps the content, then moves it.
    void Apply();

protected:
    // Steps the glide and the spring by the frame's time.
    void Update() override;
    void OnDisable() override;

private:
    float ViewportHeight() const;
    void Step(float seconds);
    // Sets the offset and tells the runtime the content moved.
    void MoveTo(float offset);

    float m_offset = 0;
    float m_pending = 0;
    bool m_hasPending = false;
    float m_velocity = 0;
    bool m_dragging = false;
    bool m_springing = false;
    // Where the pointer has pulled the content; past an end the content shows less of it.
    float m_dragPull = 0;
};

}  // namespace Engine
