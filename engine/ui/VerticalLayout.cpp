#include "engine/ui/VerticalLayout.h"

#include "engine/GameObject.h"
#include "engine/ui/RectTransform.h"

namespace Engine {

void VerticalLayout::Apply() {
    GameObject* self = Owner();
    if (!self)
        return;
    float y = PaddingTop;
    bool first = true;
    for (size_t i = 0; i < self->ChildCount(); ++i) {
        GameObject* child = self->Child(i);
        if (!child->ActiveSelf() || child->IsDestroyed())
            continue;
        auto* rt = child->GetComponent<RectTransform>();
        if (!rt)
            continue;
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
        y += h;
    }
    m_contentHeight = y + PaddingBottom;
    if (FitHeight)
        if (auto* own = GetComponent<RectTransform>()) {
            Vec2 d = own->SizeDelta();
            float span = own->AnchorMax().Y - own->AnchorMin().Y;
            // Only a rectangle that does not stretch vertically can take the height as its size.
            if (span == 0)
                own->SetSizeDelta({d.X, m_contentHeight});
        }
}

}  // namespace Engine
