#include "engine/ui/VerticalLayout.h"

#include <algorithm>

#include "engine/GameObject.h"
#include "engine/ui/RectTransform.h"

namespace Engine {

void VerticalLayout::OnCloned(const CloneMap&) {
    // The copied slots describe the original's children.
    m_slots.clear();
    m_valid = false;
}

bool VerticalLayout::Unchanged() const {
    GameObject* self = Owner();
    if (!m_valid || m_spacing != Spacing || m_paddingLeft != PaddingLeft ||
        m_paddingRight != PaddingRight || m_paddingTop != PaddingTop ||
        m_paddingBottom != PaddingBottom || m_controlChildWidth != ControlChildWidth ||
        m_fitHeight != FitHeight || self->ChildCount() != m_slots.size())
        return false;
    // A destroyed rectangle may have left a cached pointer dangling, or its object's address may
    // now belong to a new child.
    if (m_destroyedTransforms != RectTransform::DestroyedCount())
        return false;
    auto* own = GetComponent<RectTransform>();
    if ((own ? own->Revision() : 0) != m_ownRevision)
        return false;
    // The children tell their parent of every change, so their own state needs no look.
    return self->ChildrenRevision() == m_childrenRevision;
}

void VerticalLayout::Apply() {
    GameObject* self = Owner();
    if (!self || Unchanged())
        return;
    m_destroyedTransforms = RectTransform::DestroyedCount();
    m_slots.clear();
    m_stacked = Spacing >= 0;
    m_placedCount = 0;
    float y = PaddingTop;
    bool first = true;
    for (size_t i = 0; i < self->ChildCount(); ++i) {
        GameObject* child = self->Child(i);
        auto* rt = child->GetComponent<RectTransform>();
        bool active = child->ActiveSelf() && !child->IsDestroyed();
        Slot slot{child, rt, 0, active, y, y};
        if (!active || !rt) {
            if (active)
                m_stacked = false;
            m_slots.push_back(slot);
            continue;
        }
        if (!first)
            y += Spacing;
        first = false;
        float h = rt->SizeDelta().Y;
        if (ControlChildWidth) {
            rt->SetAnchors({0, 1}, {1, 1});
            rt->SetPivot({0.5f, 1});
            rt->SetSizeDelta({-(PaddingLeft + PaddingRight), h});
            rt->SetAnchoredPosition({(PaddingLeft - PaddingRight) / 2, -y});
        } else {
            rt->SetAnchors({0.5f, 1}, {0.5f, 1});
            rt->SetPivot({0.5f, 1});
            rt->SetAnchoredPosition({(PaddingLeft - PaddingRight) / 2, -y});
        }
        if (h < 0 || rt->LocalRotation() != 0)
            m_stacked = false;
        slot.Revision = rt->Revision();
        slot.Top = y;
        slot.Bottom = y + h;
        m_slots.push_back(slot);
        ++m_placedCount;
        y += h;
    }
    m_contentHeight = y + PaddingBottom;
    auto* own = GetComponent<RectTransform>();
    if (FitHeight && own) {
        Vec2 d = own->SizeDelta();
        float span = own->AnchorMax().Y - own->AnchorMin().Y;
        // Only a rectangle that does not stretch vertically can take the height as its size.
        if (span == 0)
            own->SetSizeDelta({d.X, m_contentHeight});
    }
    m_ownRevision = own ? own->Revision() : 0;
    m_spacing = Spacing, m_paddingLeft = PaddingLeft, m_paddingRight = PaddingRight;
    m_paddingTop = PaddingTop, m_paddingBottom = PaddingBottom;
    m_controlChildWidth = ControlChildWidth, m_fitHeight = FitHeight;
    // What this pass itself moved is part of its result.
    m_childrenRevision = self->ChildrenRevision();
    m_valid = true;
}

bool VerticalLayout::ChildrenInSpan(float from, float to, size_t& first, size_t& last) const {
    if (!m_valid || !m_stacked || !Owner() || Owner()->ChildCount() != m_slots.size())
        return false;
    // Tops and bottoms both grow with the index, so each end is one binary search.
    auto begin = std::upper_bound(m_slots.begin(), m_slots.end(), from,
                                  [](float v, const Slot& s) { return v < s.Bottom; });
    auto end = std::lower_bound(begin, m_slots.end(), to,
                                [](const Slot& s, float v) { return s.Top < v; });
    first = static_cast<size_t>(begin - m_slots.begin());
    last = static_cast<size_t>(end - m_slots.begin());
    return true;
}

}  // namespace Engine
