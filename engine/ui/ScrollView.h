#pragma once

#include "engine/Component.h"
#include "engine/Input.h"

namespace Engine {

class RectTransform;

// A vertically scrolling viewport (its own rectangle, which clips) over a content rectangle
// anchored at its top. Scrolls by wheel, drag and keys; only children inside the viewport are
// drawn or receive the pointer.
class ScrollView final : public Cloneable<ScrollView> {
public:
    RectTransform* Content = nullptr;
    float WheelStep = 60;  // units per wheel notch
    float KeyStep = 40;    // units per arrow key

    // Units scrolled down from the top, within [0, MaxOffset()].
    float Offset() const { return m_offset; }
    void SetOffset(float offset);
    void ScrollBy(float units) { SetOffset(m_offset + units); }
    float MaxOffset() const;
    // 1 at the top, 0 at the bottom.
    float NormalizedPosition() const;
    void SetNormalizedPosition(float position);

    void OnWheel(float notches) { ScrollBy(-notches * WheelStep); }
    // True when the key scrolls.
    bool OnKey(Key key);
    void OnCloned(const CloneMap& map) override { map.Remap(Content); }

    // The UI pass: clamps to the content and moves it.
    void Apply();

private:
    float ViewportHeight() const;
    float m_offset = 0;
};

}  // namespace Engine
