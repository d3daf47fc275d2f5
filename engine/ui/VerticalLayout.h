#pragma once

#include <cstdint>
#include <vector>

#include "engine/Component.h"

namespace Engine {

class GameObject;
class RectTransform;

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

    // Places the children now; the UI pass calls it each frame and it does nothing while neither
    // the settings nor any child (set, order, active flag, placement) changed since the last call.
    void Apply();

    // The children whose vertical span, measured down from the top edge, overlaps [from, to),
    // as a child index range [first, last) from the last Apply. False when the children are not
    // a plain top-to-bottom stack (a child without a rectangle, a turned child, negative spacing
    // or height); then every child has to be looked at.
    bool ChildrenInSpan(float from, float to, size_t& first, size_t& last) const;
    // Active laid-out children at the last Apply.
    size_t PlacedChildCount() const { return m_placedCount; }

    void OnCloned(const CloneMap& map) override;

private:
    struct Slot {
        GameObject* Object;
        RectTransform* Transform;  // null for a child without a rectangle
        uint64_t Revision;
        bool Active;
        float Top, Bottom;  // units down from the top edge
    };
    bool Unchanged() const;

    float m_contentHeight = 0;
    std::vector<Slot> m_slots;
    bool m_stacked = false;
    size_t m_placedCount = 0;
    // What the slots were computed with.
    float m_spacing = 0, m_paddingLeft = 0, m_paddingRight = 0, m_paddingTop = 0,
          m_paddingBottom = 0;
    bool m_controlChildWidth = true, m_fitHeight = true;
    uint64_t m_ownRevision = 0;
    uint64_t m_destroyedTransforms = 0;
    bool m_valid = false;
    uint64_t m_childrenRevision = 0;
};

}  // namespace Engine
