/*
 * Fits canvases to the screen and label heights to their text. Both components run each frame and
 * first compare their inputs with the values last applied, so a frame without changes ends early.
 * The canvas scale is also an input of the label measurement, so a turned screen leads to a new
 * text layout.
 */
#include "ui/LayoutHelpers.h"

#include <algorithm>
#include <cmath>

#include "engine/GameObject.h"
#include "engine/Runtime.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Label.h"
#include "engine/ui/RectTransform.h"
#include "ui/ReadingScale.h"

namespace GW {

void ShortSideCanvas::Apply() {
    auto* canvas = GetComponent<Engine::Canvas>();
    auto* rt = &GetRuntime();
    if (!canvas)
        return;
    // Example: 1080 x 1920 compares 972000 with 1036800 and follows the width, 2 pixels per unit;
    // 1000 x 1200 compares 900000 with 648000 and follows the height, 1.33 pixels per unit, both
    // before the density cap.
    auto w = static_cast<float>(rt->ScreenWidth()), h = static_cast<float>(rt->ScreenHeight());
    Engine::Vec2 least = w > h ? Engine::Vec2{LANDSCAPE_MIN_WIDTH_UNITS, SHORT_SIDE_UNITS}
                               : Engine::Vec2{SHORT_SIDE_UNITS, PORTRAIT_MIN_HEIGHT_UNITS};
    // Follow the side that is scarcer for the layout: the short one on phones.
    float match = w * least.Y < h * least.X ? 0.0f : 1.0f;
    float cap = rt->ScreenDensity();
    if (canvas->ReferenceResolution == least && canvas->MatchWidthOrHeight == match &&
        canvas->MaxScale == cap)
        return;
    canvas->ReferenceResolution = least;
    canvas->MatchWidthOrHeight = match;
    canvas->MaxScale = cap;
    // A turned screen scales the layout anew; the canvas' fields do not tell the runtime.
    MarkLayoutChanged();
}

void FitHeightToText::Update() {
    auto* label = GetComponent<Engine::Label>();
    auto* rect = GetComponent<Engine::RectTransform>();
    auto* rt = &GetRuntime();
    if (!label || !rect || !label->GetFont())
        return;
    auto& reading = rt->Get<ReadingScale>();
    if (m_readingRevision != reading.Revision()) {
        m_readingRevision = reading.Revision();
        if (m_baseFontSize <= 0)
            m_baseFontSize = label->FontSize();
        // Scaling starts from the stored base, not the current size, so changes do not compound:
        // 20 at 1.5 gives 30, and back at 1.0 gives 20.
        label->SetFontSize(m_baseFontSize * reading.Scale());
    }
    const Engine::GameObject* top = Owner();
    while (top->Parent())
        top = top->Parent();
    float scale = Engine::Canvas::ScaleFor(top, static_cast<float>(rt->ScreenWidth()),
                                           static_cast<float>(rt->ScreenHeight()));
    float width = rect->Size().X;
    uint64_t fonts = label->GetFont()->ChainRevision();
    if (label->Text() == m_measuredText && width == m_measuredWidth && scale == m_measuredScale &&
        fonts == m_measuredFonts && label->FontSize() == m_measuredSize)
        return;
    m_measuredText = label->Text();
    m_measuredWidth = width, m_measuredScale = scale, m_measuredFonts = fonts;
    m_measuredSize = label->FontSize();

    // The label keeps this layout for its draws at this width.
    float height =
        std::max(MinHeight, std::ceil(label->LayOutForWidth(width, scale)) + PaddingBottom);
    Engine::Vec2 size = rect->SizeDelta();
    // Differences under half a unit are ignored, which spares the layout a change nobody would
    // see.
    if (std::abs(size.Y - height) >= 0.5f)
        rect->SetSizeDelta({size.X, height});
}

}  // namespace GW
