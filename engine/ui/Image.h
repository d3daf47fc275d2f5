#pragma once

#include <memory>

#include "engine/ui/Graphic.h"
#include "engine/ui/Sprite.h"

namespace Engine {

// A sprite (or, without one, a plain coloured rectangle) filling its object's rectangle.
class Image final : public Cloneable<Image, Graphic> {
public:
    Image();
    explicit Image(Sprite sprite);
    // A copy starts without a picture: it fetches one on its first draw.
    Image(const Image& other);
    ~Image() override;

    const Sprite& GetSprite() const { return m_sprite; }
    void SetSprite(Sprite sprite);
    // Shown instead of the sprite while set (a button's pressed look); null clears it.
    void SetOverrideSprite(Sprite sprite);
    const Sprite& ShownSprite() const { return m_override.IsNull() ? m_sprite : m_override; }
    // Fits the picture inside the rectangle instead of stretching it.
    bool PreserveAspect = false;

    void Draw(const UiDrawContext& context) override;
    void Describe(nlohmann::json& out) const override;
    // Whether the image holds its picture (off screen for a frame, it does not).
    bool HoldsTexture() const;

private:
    struct Drawing;
    void Forget();

    Sprite m_sprite;
    Sprite m_override;
    // The picture last drawn, made by the first draw.
    std::unique_ptr<Drawing> m_drawing;
};

}  // namespace Engine
