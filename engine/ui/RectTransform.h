#pragma once

#include <cstdint>

#include "engine/Component.h"
#include "engine/render/Geometry.h"

namespace Engine {

// Places a UI object inside its parent's rectangle. Layout space: units, y up. Anchors are
// fractions of the parent rectangle; the pivot is a fraction of this rectangle; the anchored
// position is the pivot's offset from the anchor reference point; the size delta adds to the
// anchors' span (so with equal anchors it is the size). An object whose parent has no rectangle
// is placed in the screen (in its canvas' units).
class RectTransform final : public Cloneable<RectTransform> {
public:
    RectTransform() = default;
    RectTransform(const RectTransform&) = default;
    ~RectTransform() override;
    // How many rectangles were ever destroyed: caches that hold rectangle pointers compare it to
    // learn whether theirs may have gone.
    static uint64_t DestroyedCount() { return s_destroyed; }

    Vec2 AnchorMin() const { return Get().AnchorMin; }
    Vec2 AnchorMax() const { return Get().AnchorMax; }
    Vec2 Pivot() const { return Get().Pivot; }
    Vec2 AnchoredPosition() const { return Get().AnchoredPosition; }
    Vec2 SizeDelta() const { return Get().SizeDelta; }
    // Counter-clockwise degrees about the axis out of the screen.
    float LocalRotation() const { return Get().Rotation; }

    void SetAnchorMin(Vec2 v) { Set(&Settings::AnchorMin, v); }
    void SetAnchorMax(Vec2 v) { Set(&Settings::AnchorMax, v); }
    void SetAnchors(Vec2 min, Vec2 max) { SetAnchorMin(min), SetAnchorMax(max); }
    void SetPivot(Vec2 v) { Set(&Settings::Pivot, v); }
    void SetAnchoredPosition(Vec2 v) { Set(&Settings::AnchoredPosition, v); }
    void SetSizeDelta(Vec2 v) { Set(&Settings::SizeDelta, v); }
    void SetLocalRotation(float degrees);

    // Anchors, pivot, position and size in one call (the common case of a fixed-size element).
    void Place(Vec2 anchor, Vec2 pivot, Vec2 position, Vec2 size);
    // Fills the parent, inset by the given margins.
    void Stretch(float left = 0, float top = 0, float right = 0, float bottom = 0);

    // This object's rectangle in its own space (the pivot is the origin), computed now.
    RectF Rect() const;
    Vec2 Size() const {
        RectF r = Rect();
        return {r.W, r.H};
    }
    // Sets the size delta so that the rectangle gets this size with the current anchors.
    void SetSize(Vec2 size);

    // The parent's rectangle in its own space, or the screen's in canvas units for a top object.
    RectF ParentRect() const;
    RectTransform* ParentTransform() const;
    // Rectangle and pivot placement inside a given parent rectangle.
    static RectF ComputeRect(const RectF& parent, Vec2 anchorMin, Vec2 anchorMax, Vec2 pivot,
                             Vec2 sizeDelta);
    static Vec2 ComputePivotPosition(const RectF& parent, Vec2 anchorMin, Vec2 anchorMax,
                                     Vec2 pivot, Vec2 anchoredPosition);

    // Filled by the UI pass each frame: this rectangle and the map from its space to screen pixels.
    // Entries of a scroll view far outside its viewport keep their last values (see PlacedInPass).
    const Affine& WorldMatrix() const { return m_placed.World; }
    const RectF& CachedRect() const { return m_placed.Rect; }
    // Screen-pixel bounding box of the rectangle from the last UI pass.
    RectF ScreenBounds() const;
    // The last UI pass placed this object (it was active and under a canvas or the screen).
    int64_t PlacedInPass() const { return m_placed.Pass; }
    // Bumped by every change of placement; cheap to compare.
    uint64_t Revision() const { return m_revision; }

    void Describe(nlohmann::json& out) const override;

private:
    friend class UiSystem;
    struct Settings {
        Vec2 AnchorMin{0.5f, 0.5f}, AnchorMax{0.5f, 0.5f};
        Vec2 Pivot{0.5f, 0.5f};
        Vec2 AnchoredPosition{};
        Vec2 SizeDelta{100, 100};
        float Rotation = 0;
    };
    const Settings& Get() const { return m_settings; }

    void TellParent() const;
    template <class T>
    void Set(T Settings::*field, const T& value) {
        if (m_settings.*field == value)
            return;
        m_settings.*field = value;
        ++m_revision;
        MarkLayoutChanged();
        TellParent();
    }

    Settings m_settings;
    uint64_t m_revision = 1;

    // Where the UI pass last placed the rectangle.
    struct Placed {
        Affine World;
        RectF Rect;
        int64_t Pass = -1;
    };
    Placed& Placement() { return m_placed; }
    Placed m_placed;

    static inline uint64_t s_destroyed = 0;
};

}  // namespace Engine
