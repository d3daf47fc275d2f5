#pragma once

#include <cstdint>
#include <string>

#include "engine/Component.h"

namespace GW {

// Keeps a canvas' short side at 540 units whichever way the phone is held, so that type and touch
// targets keep their size when the device turns. A screen whose long side is too short for the
// layouts (a squarish window, a tablet) is fitted by its long side instead, so nothing falls off
// it. A window larger than the layouts need at the display's density (a maximised desktop
// window) is not blown up: a unit stays one standard pixel of the display, and the layouts get
// more room (more cases in the list) instead of larger type. Goes on an object with an
// Engine::Canvas.
//
// Pixels per unit: min(fit, density), where fit = min(short side / 540, long side / 900 upright
// or 960 turned) and density = Runtime::ScreenDensity() (0, headless: no limit).
class ShortSideCanvas : public Engine::Cloneable<ShortSideCanvas> {
public:
    static constexpr float SHORT_SIDE_UNITS = 540;
    // The least long side the layouts need: a 9:16 phone held either way.
    static constexpr float PORTRAIT_MIN_HEIGHT_UNITS = 900;
    static constexpr float LANDSCAPE_MIN_WIDTH_UNITS = 960;

protected:
    void Awake() override { Apply(); }
    // A layout shown after the screen turned while it was hidden must be scaled for the screen
    // before its first frame, not by its next update: that frame would make every picture and
    // text at the old scale.
    void OnEnable() override { Apply(); }
    void Update() override { Apply(); }

private:
    void Apply();
};

// Makes a label's rectangle as tall as its text needs at the rectangle's width, so that long
// texts can be stacked in a scrolling column. It has the label lay its text out (a label
// otherwise lays out when drawn, and keeps this layout for that), again whenever the text, the
// width, the scale, the fonts or the text size change. These are the reading texts: their type
// follows the reader's text size (ReadingScale), from the size the label was given as 100 %.
class FitHeightToText : public Engine::Cloneable<FitHeightToText> {
public:
    float PaddingBottom = 0;
    float MinHeight = 0;

    // The text size (ReadingScale::Revision) the label was last laid out at; 0 before that.
    uint64_t ReadingRevision() const { return m_readingRevision; }

protected:
    void Update() override;

private:
    // The label's own size, taken at the first update.
    float m_baseFontSize = 0;
    uint64_t m_readingRevision = 0;
    std::string m_measuredText;
    float m_measuredWidth = -1, m_measuredScale = 0, m_measuredSize = 0;
    uint64_t m_measuredFonts = 0;
};

}  // namespace GW
