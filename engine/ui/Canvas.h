#pragma once

#include "engine/Component.h"
#include "engine/render/Geometry.h"

namespace Engine {

class GameObject;

// On a top-level UI object (one whose parent has no rectangle): the object fills the screen, and
// scales its units so that a layout made for the reference resolution fits any screen (and any
// pixel density).
class Canvas final : public Cloneable<Canvas> {
public:
    // Layout units are designed for this screen size; zero keeps one unit per pixel.
    Vec2 ReferenceResolution{0, 0};
    // 0 follows the width, 1 the height, in between a blend in log space.
    float MatchWidthOrHeight = 0.5f;
    // The most pixels per unit, however large the screen; 0 for no limit.
    float MaxScale = 0;

    float ScaleForScreen(float screenW, float screenH) const;
    // Pixels per unit of a top-level object: its canvas' scale, or 1 without a canvas.
    static float ScaleFor(const GameObject* object, float screenW, float screenH);
};

}  // namespace Engine
