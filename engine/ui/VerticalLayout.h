#pragma once

#include "engine/Component.h"

namespace Engine {

// Stacks the active children top to bottom in child order (list entries in a scroll view), and
// optionally makes its own height fit them. Children get top anchors and a top pivot; their
// heights are their own.
class VerticalLayout final : public Cloneable<VerticalLayout> {
public:
    float Spacing = 0;
    float PaddingLeft = 0, PaddingRight = 0, PaddingTop = 0, PaddingBottom = 0;
    // Stretch children to the width (inside the padding); otherwise they keep theirs, centred.
    bool ControlChildWidth = true;
    bool FitHeight = true;

    // Places the children now; the UI pass calls it each frame (unchanged values are not written).
    void Apply();
    float ContentHeight() const { return m_contentHeight; }

private:
    float m_contentHeight = 0;
};

}  // namespace Engine
