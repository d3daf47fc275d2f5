#include "engine/ui/ScrollView.h"

#include <algorithm>

#include "engine/GameObject.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/VerticalLayout.h"

namespace Engine {

float ScrollView::ViewportHeight() const {
    auto* rt = GetComponent<RectTransform>();
    return rt ? rt->Rect().H : 0;
}

float ScrollView::MaxOffset() const {
    if (!Content)
        return 0;
    return std::max(0.f, Content->Rect().H - ViewportHeight());
}

void ScrollView::SetOffset(float offset) {
    float clamped = std::clamp(offset, 0.f, MaxOffset());
    if (clamped == m_offset)
        return;
    m_offset = clamped;
    MarkLayoutChanged();
}

float ScrollView::NormalizedPosition() const {
    float max = MaxOffset();
    return max <= 0 ? 1.f : 1.f - m_offset / max;
}

void ScrollView::SetNormalizedPosition(float position) {
    SetOffset((1 - std::clamp(position, 0.f, 1.f)) * MaxOffset());
}

bool ScrollView::OnKey(Key key) {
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

void ScrollView::Apply() {
    if (!Content || !Content->Owner() || Content->Owner()->IsDestroyed())
        return;
    if (auto* layout = Content->GetComponent<VerticalLayout>())
        layout->Apply();
    m_offset = std::clamp(m_offset, 0.f, MaxOffset());
    Vec2 p = Content->AnchoredPosition();
    Content->SetAnchoredPosition({p.X, m_offset});
}

}  // namespace Engine
