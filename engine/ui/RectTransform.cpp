/*
 * Works out a rectangle from its anchors, pivot and size delta, on demand and from the parent's
 * rectangle. Rect asks ParentRect, which asks the parent's Rect in turn, up to an object whose
 * parent has no rectangle, where the screen size divided by the canvas scale takes over.
 * ScreenBounds instead reads what the last UI pass stored.
 */
#include "engine/ui/RectTransform.h"

#include <nlohmann/json.hpp>

#include "engine/GameObject.h"
#include "engine/Runtime.h"
#include "engine/ui/Canvas.h"

namespace Engine {

RectTransform::~RectTransform() {
    ++s_destroyed;
}

void RectTransform::TellParent() const {
    if (auto* owner = Owner(); owner && owner->Parent())
        owner->Parent()->ChildChanged();
}

void RectTransform::SetLocalRotation(float degrees) {
    Set(&Settings::Rotation, degrees);
}

void RectTransform::Place(Vec2 anchor, Vec2 pivot, Vec2 position, Vec2 size) {
    SetAnchors(anchor, anchor);
    SetPivot(pivot);
    SetAnchoredPosition(position);
    SetSizeDelta(size);
}

// Margins of left 10, top 20, right 30 and bottom 40 in a 400 by 300 parent give a size delta of
// (-40, -60) and a position of (-10, 10): 360 by 240, its centre moved left and up.
void RectTransform::Stretch(float left, float top, float right, float bottom) {
    SetAnchors({0, 0}, {1, 1});
    SetPivot({0.5f, 0.5f});
    SetSizeDelta({-(left + right), -(top + bottom)});
    SetAnchoredPosition({(left - right) / 2, (bottom - top) / 2});
}

RectF RectTransform::ComputeRect(const RectF& parent, Vec2 anchorMin, Vec2 anchorMax, Vec2 pivot,
                                 Vec2 sizeDelta) {
    float w = (anchorMax.X - anchorMin.X) * parent.W + sizeDelta.X;
    float h = (anchorMax.Y - anchorMin.Y) * parent.H + sizeDelta.Y;
    return {-pivot.X * w, -pivot.Y * h, w, h};
}

// The reference point lies at the pivot's fraction of the anchors' span; with equal anchors the
// span is zero and the pivot drops out.
Vec2 RectTransform::ComputePivotPosition(const RectF& parent, Vec2 anchorMin, Vec2 anchorMax,
                                         Vec2 pivot, Vec2 anchoredPosition) {
    float ax0 = parent.X + anchorMin.X * parent.W, ax1 = parent.X + anchorMax.X * parent.W;
    float ay0 = parent.Y + anchorMin.Y * parent.H, ay1 = parent.Y + anchorMax.Y * parent.H;
    return {ax0 + (ax1 - ax0) * pivot.X + anchoredPosition.X,
            ay0 + (ay1 - ay0) * pivot.Y + anchoredPosition.Y};
}

RectTransform* RectTransform::ParentTransform() const {
    GameObject* p = Owner() ? Owner()->Parent() : nullptr;
    return p ? p->GetComponent<RectTransform>() : nullptr;
}

RectF RectTransform::ParentRect() const {
    if (RectTransform* parent = ParentTransform())
        return parent->Rect();
    // Without an owner there is no runtime to ask, and the screen counts as 0 by 0.
    Runtime* rt = Owner() ? &GetRuntime() : nullptr;
    float w = rt ? static_cast<float>(rt->ScreenWidth()) : 0,
          h = rt ? static_cast<float>(rt->ScreenHeight()) : 0;
    float scale = Canvas::ScaleFor(Owner(), w, h);
    return {0, 0, w / scale, h / scale};
}

RectF RectTransform::Rect() const {
    RectF parent = ParentRect();
    if (!ParentTransform() && Owner() && Owner()->GetComponent<Canvas>())
        return {-parent.W / 2, -parent.H / 2, parent.W, parent.H};  // A canvas fills the screen.
    const Settings& s = Get();
    return ComputeRect(parent, s.AnchorMin, s.AnchorMax, s.Pivot, s.SizeDelta);
}

// Solves ComputeRect for the size delta: 300 wide in a 400 wide parent with anchors 0 and 1 gives
// -100. A later change of the parent's size changes this one too.
void RectTransform::SetSize(Vec2 size) {
    RectF parent = ParentRect();
    const Settings& s = Get();
    SetSizeDelta({size.X - (s.AnchorMax.X - s.AnchorMin.X) * parent.W,
                  size.Y - (s.AnchorMax.Y - s.AnchorMin.Y) * parent.H});
}

RectF RectTransform::ScreenBounds() const {
    const RectF& r = CachedRect();
    const Affine& w = WorldMatrix();
    // All four corners are mapped because a rotation can make any of them the outermost.
    Vec2 c[4] = {w.Apply({r.X, r.Y}), w.Apply({r.X + r.W, r.Y}), w.Apply({r.X, r.Y + r.H}),
                 w.Apply({r.X + r.W, r.Y + r.H})};
    float x0 = c[0].X, x1 = c[0].X, y0 = c[0].Y, y1 = c[0].Y;
    for (auto& p : c) {
        x0 = std::min(x0, p.X), x1 = std::max(x1, p.X);
        y0 = std::min(y0, p.Y), y1 = std::max(y1, p.Y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

void RectTransform::Describe(nlohmann::json& out) const {
    Vec2 size = Size();
    const Settings& s = Get();
    out["anchoredPosition"] = {s.AnchoredPosition.X, s.AnchoredPosition.Y};
    out["size"] = {size.X, size.Y};
    if (s.Rotation != 0)
        out["rotation"] = s.Rotation;
}

}  // namespace Engine
