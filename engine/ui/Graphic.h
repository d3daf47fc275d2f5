#pragma once

#include "engine/Component.h"
#include "engine/render/Geometry.h"
#include "engine/render/Renderer.h"

namespace Engine {

class RectTransform;

// What a graphic needs to draw itself: the renderer and the map from its layout space to pixels.
struct UiDrawContext {
    Renderer& Target;
    const RectTransform& Transform;
    const Affine& World;
    // Screen pixels per layout unit of this object.
    float PixelScale = 1;
    // The screen rectangle the draw is clipped to (a scroll view's viewport), if any: what lies
    // far outside it need not be prepared.
    const RectF* Clip = nullptr;

    // Draws into a rectangle of the object's layout space (y up).
    void DrawTexture(const Texture& texture, const RectF& local, Color tint) const;
    void Fill(const RectF& local, Color color) const;
    RectF ToScreen(const RectF& local) const;
};

// Base of the visible UI components (images, labels). A graphic may catch the pointer.
class Graphic : public Component {
public:
    Color GetColor() const { return m_color; }
    void SetColor(Color color) {
        if (color == m_color)
            return;
        m_color = color;
        MarkLookChanged();
    }
    // Catches the pointer (and blocks what lies below) when true.
    bool RaycastTarget = true;

    // Multiplied into the colour by the control that owns the graphic (pressed and hover looks).
    void SetStateTint(Color tint) {
        if (tint == m_stateTint)
            return;
        m_stateTint = tint;
        MarkLookChanged();
    }
    Color StateTint() const { return m_stateTint; }

    virtual void Draw(const UiDrawContext& context) = 0;
    // How often this graphic was drawn (tests of culling and hiding).
    int64_t DrawCount() const { return m_drawCount; }

protected:
    friend class UiSystem;
    Color EffectiveColor() const { return m_color * m_stateTint; }

    Color m_color{};
    Color m_stateTint{};
    // 32 bits keep a label or an image a size class smaller; they last years of frames.
    uint32_t m_drawCount = 0;
};

}  // namespace Engine
