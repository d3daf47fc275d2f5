#include "ui/LayoutHelpers.h"

#include <algorithm>
#include <cmath>

#include "engine/Runtime.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Label.h"
#include "engine/ui/RectTransform.h"

namespace GW {

void ShortSideCanvas::Apply() {
    auto* canvas = GetComponent<Engine::Canvas>();
    auto* rt = Engine::Runtime::Current();
    if (!canvas || !rt)
        return;
    canvas->ReferenceResolution = {SHORT_SIDE_UNITS, SHORT_SIDE_UNITS};
    canvas->MatchWidthOrHeight = rt->ScreenWidth() > rt->ScreenHeight() ? 1.0f : 0.0f;
}

void FitHeightToText::Update() {
    auto* label = GetComponent<Engine::Label>();
    auto* rect = GetComponent<Engine::RectTransform>();
    // Until the label has been laid out once its text size is unknown; keep the scene's height.
    if (!label || !rect || label->RebuildCount() == 0)
        return;
    float height = std::max(MinHeight, std::ceil(label->TextSize().Y) + PaddingBottom);
    Engine::Vec2 size = rect->SizeDelta();
    if (std::abs(size.Y - height) >= 0.5f)
        rect->SetSizeDelta({size.X, height});
}

}  // namespace GW
