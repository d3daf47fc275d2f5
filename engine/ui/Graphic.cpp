#include "engine/ui/Graphic.h"

#include <cmath>

#include "engine/ui/RectTransform.h"

namespace Engine {

RectF UiDrawContext::ToScreen(const RectF& local) const {
    // The centre maps through the full transform; size scales uniformly; rotation is the angle.
    Vec2 c = World.Apply(local.Center());
    float w = local.W * PixelScale, h = local.H * PixelScale;
    RectF r{c.X - w / 2, c.Y - h / 2, w, h};
    // Unturned pictures land on whole pixels so text stays sharp under linear filtering.
    if (World.IsAxisAligned()) {
        r.X = std::round(r.X);
        r.Y = std::round(r.Y);
    }
    return r;
}

void UiDrawContext::DrawTexture(const Texture& texture, const RectF& local, Color tint) const {
    if (tint.A == 0)
        return;
    Target.DrawTexture(texture, ToScreen(local), tint, World.ScreenAngle());
}

void UiDrawContext::Fill(const RectF& local, Color color) const {
    if (color.A == 0)
        return;
    Target.FillRect(ToScreen(local), color, World.ScreenAngle());
}

}  // namespace Engine
