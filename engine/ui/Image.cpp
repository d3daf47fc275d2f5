/*
 * Draws a sprite, or a plain coloured rectangle when none is set. The setters drop the cached
 * texture and mark the look as changed; Draw then makes the texture anew and reuses it while
 * picture, pixel size and renderer stay the same.
 */
#include "engine/ui/Image.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/ui/RectTransform.h"

namespace Engine {

void Image::SetSprite(Sprite sprite) {
    if (m_sprite == sprite)
        return;
    m_sprite = std::move(sprite);
    m_texture.reset();
    m_textureValid = false;
    MarkLookChanged();
}

void Image::SetOverrideSprite(Sprite sprite) {
    if (m_override == sprite)
        return;
    m_override = std::move(sprite);
    m_texture.reset();
    m_textureValid = false;
    MarkLookChanged();
}

void Image::Draw(const UiDrawContext& ctx) {
    RectF rect = ctx.Transform.CachedRect();
    const Sprite& sprite = ShownSprite();
    Color color = EffectiveColor();
    if (sprite.IsNull()) {
        ctx.Fill(rect, color);
        return;
    }
    if (PreserveAspect) {
        Vec2 n = sprite.NaturalSize();
        if (n.X > 0 && n.Y > 0) {
            // The smaller ratio keeps the whole picture inside, and the leftover is split evenly.
            // A 100x50 sprite in a 200x200 rectangle gets s = 2, becomes 200x100 and starts 50
            // units in along Y.
            float s = std::min(rect.W / n.X, rect.H / n.Y);
            RectF fit{rect.X + (rect.W - n.X * s) / 2, rect.Y + (rect.H - n.Y * s) / 2, n.X * s,
                      n.Y * s};
            rect = fit;
        }
    }
    int pw = static_cast<int>(std::lround(rect.W * ctx.PixelScale));
    int ph = static_cast<int>(std::lround(rect.H * ctx.PixelScale));
    if (pw <= 0 || ph <= 0)
        return;
    // Re-rasterise only when the picture, its pixel size or the renderer changed.
    if (!m_textureValid || m_textureW != pw || m_textureH != ph ||
        m_textureRenderer != ctx.Target.Id() || m_textureSprite != &sprite) {
        m_texture = sprite.TextureFor(ctx.Target, pw, ph);
        m_textureW = pw, m_textureH = ph;
        m_textureRenderer = ctx.Target.Id();
        // The address only tells m_sprite from m_override. A new value in the same member is
        // noticed because its setter clears m_textureValid.
        m_textureSprite = &sprite;
        m_textureValid = true;  // Also after a failure: the error is reported once, not per frame.
    }
    if (m_texture)
        ctx.DrawTexture(*m_texture, rect, color);
}

void Image::Describe(nlohmann::json& out) const {
    out["sprite"] = ShownSprite().Name();
}

}  // namespace Engine
