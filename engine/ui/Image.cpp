#include "engine/ui/Image.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/ui/RectTransform.h"

namespace Engine {

// The picture last drawn, and the pixel size and renderer it was made for.
struct Image::Drawing final : DrawCache {
    TexturePtr Texture;
    int W = 0, H = 0;
    uint64_t Renderer = 0;
    const Sprite* SpriteUsed = nullptr;
    bool Valid = false;

    void ReleaseTextures() override {
        Texture.reset();
        Valid = false;
    }
};

Image::Image() = default;

Image::Image(Sprite sprite) : m_sprite(std::move(sprite)) {}

Image::Image(const Image& other)
    : Cloneable(other),
      PreserveAspect(other.PreserveAspect),
      m_sprite(other.m_sprite),
      m_override(other.m_override) {}

Image::~Image() = default;

bool Image::HoldsTexture() const {
    return m_drawing && m_drawing->Texture;
}

void Image::Forget() {
    if (m_drawing)
        m_drawing->ReleaseTextures();
}

void Image::SetSprite(Sprite sprite) {
    if (m_sprite == sprite)
        return;
    m_sprite = std::move(sprite);
    Forget();
    MarkLookChanged();
}

void Image::SetOverrideSprite(Sprite sprite) {
    if (m_override == sprite)
        return;
    m_override = std::move(sprite);
    Forget();
    MarkLookChanged();
}

void Image::Draw(const UiDrawContext& ctx) {
    RectF rect = ctx.Transform.CachedRect();
    const Sprite& sprite = ShownSprite();
    Color color = EffectiveColor();
    // An invisible look (a button's frame that lights only under the pointer) costs no drawing.
    if (color.A == 0)
        return;
    if (sprite.IsNull()) {
        ctx.Fill(rect, color);
        return;
    }
    if (PreserveAspect) {
        Vec2 n = sprite.NaturalSize();
        if (n.X > 0 && n.Y > 0) {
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
    if (!m_drawing)
        m_drawing = std::make_unique<Drawing>();
    Drawing& d = *m_drawing;
    // Fetch again only when the picture, its pixel size or the renderer changed (or it was
    // dropped off screen).
    if (!d.Valid || d.W != pw || d.H != ph || d.Renderer != ctx.Target.Id() ||
        d.SpriteUsed != &sprite) {
        // The same picture at another size is shown scaled while the new one is not ready.
        const bool holding = d.Texture && d.Renderer == ctx.Target.Id() && d.SpriteUsed == &sprite;
        bool pending = false;
        TexturePtr texture =
            sprite.TextureFor(ctx.Target, pw, ph, &pending,
                              holding ? Sprite::Holding::Previous : Sprite::Holding::Nothing);
        if (!pending || !holding)
            d.Texture = std::move(texture);
        d.W = pw, d.H = ph;
        d.Renderer = ctx.Target.Id();
        d.SpriteUsed = &sprite;
        // Also after a failure: the error is reported once, not per frame. A picture still being
        // rasterised is asked for again.
        d.Valid = !pending;
    }
    d.MarkDrawn(ctx.Target);
    if (d.Texture)
        ctx.DrawTexture(*d.Texture, rect, color);
}

void Image::Describe(nlohmann::json& out) const {
    out["sprite"] = ShownSprite().Name();
}

}  // namespace Engine
