#pragma once

#include "engine/ui/Graphic.h"
#include "engine/ui/Sprite.h"

namespace Engine {

// A sprite (or, without one, a plain coloured rectangle) filling its object's rectangle.
class Image final : public Cloneable<Image, Graphic> {
public:
    Image() = default;
    explicit Image(Sprite sprite) : m_sprite(std::move(sprite)) {}

    const Sprite& GetSprite() const { return m_sprite; }
    void SetSprite(Sprite sprite);
    // Shown instead of the sprite while set (a button's pressed look); null clears it.
    void SetOverrideSprite(Sprite sprite);
    const Sprite& ShownSprite() const { return m_override.IsNull() ? m_sprite : m_override; }
    // Fits the picture inside the rectangle instead of stretching it.
    bool PreserveAspect = false;

    void Draw(const UiDrawContext& context) override;
    void Describe(nlohmann::json& out) const override;

private:
    Sprite m_sprite;
    Sprite m_override;
    // The picture last drawn, and the pixel size and renderer it was made for.
    TexturePtr m_texture;
    int m_textureW = 0, m_textureH = 0;
    uint64_t m_textureRenderer = 0;
    const Sprite* m_textureSprite = nullptr;
    bool m_textureValid = false;
};

}  // namespace Engine
