#pragma once

#include "engine/Component.h"

namespace GW {

// Keeps a canvas' short side at 540 units whichever way the phone is held, so that type and touch
// targets keep their size when the device turns. Goes on an object with an Engine::Canvas.
class ShortSideCanvas : public Engine::Cloneable<ShortSideCanvas> {
public:
    static constexpr float SHORT_SIDE_UNITS = 540;

protected:
    void Awake() override { Apply(); }
    void Update() override { Apply(); }

private:
    void Apply();
};

// Makes a label's rectangle as tall as its laid-out text (plus padding), so that long texts can
// be stacked in a scrolling column. The height follows one frame after the text changes.
class FitHeightToText : public Engine::Cloneable<FitHeightToText> {
public:
    float PaddingBottom = 0;
    float MinHeight = 0;

protected:
    void Update() override;
};

}  // namespace GW
