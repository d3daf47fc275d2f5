/*
 * Works out how many pixels one layout unit takes on a given screen.
 */
#include "engine/ui/Canvas.h"

#include <algorithm>
#include <cmath>

#include "engine/GameObject.h"

namespace Engine {

float Canvas::ScaleForScreen(float screenW, float screenH) const {
    if (ReferenceResolution.X <= 0 || ReferenceResolution.Y <= 0 || screenW <= 0 || screenH <= 0)
        return 1;
    // In log space opposite ratios cancel: twice the width and half the height at 0.5 give 1 and
    // -1, so scale 1, not the mean 1.25.
    float lw = std::log2(screenW / ReferenceResolution.X),
          lh = std::log2(screenH / ReferenceResolution.Y);
    float scale = std::exp2(lw + (lh - lw) * MatchWidthOrHeight);
    return MaxScale > 0 ? std::min(scale, MaxScale) : scale;
}

float Canvas::ScaleFor(const GameObject* object, float screenW, float screenH) {
    const Canvas* canvas = object ? object->GetComponent<Canvas>() : nullptr;
    return canvas ? canvas->ScaleForScreen(screenW, screenH) : 1.f;
}

}  // namespace Engine
