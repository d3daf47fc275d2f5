#pragma once

#include <atomic>
#include <memory>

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
    // A copy shares the original's settings until either changes them.
    RectTransform(const RectTransform& other);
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
    const Affine& WorldMatrix() const { return m_placed ? m_placed->World : UNPLACED.World; }
    const RectF& CachedRect() const { return m_placed ? m_placed->Rect : UNPLACED.Rect; }
    // Screen-pixel bounding box of the rectangle from the last UI pass.
    RectF ScreenBounds() const;
    // The last UI pass placed this object (it was active and under a canvas or the screen).
    int64_t PlacedInPass() const { return m_placed ? m_placed->Pass : UNPLACED.Pass; }
    // Bumped by every change of placement; cheap to compare.
    uint64_t Revision() const { return m_revision; }

    void Describe(nlohmann::json& out) const override;

private:
    friend class UiSystem;
    // The placement settings. The copies of a list's template share one block until a copy
    // changes its own (the list moves each entry's top object; the objects inside stay shared).
    struct Settings {
        Vec2 AnchorMin{0.5f, 0.5f}, AnchorMax{0.5f, 0.5f};
        Vec2 Pivot{0.5f, 0.5f};
        Vec2 AnchoredPosition{};
        Vec2 SizeDelta{100, 100};
        float Rotation = 0;
        // Rectangles sharing this block; a block is changed only while it has one.
        mutable std::atomic<uint32_t> Users{1};

        Settings() = default;
        Settings(const Settings& o)
            : AnchorMin(o.AnchorMin),
              AnchorMax(o.AnchorMax),
              Pivot(o.Pivot),
              AnchoredPosition(o.AnchoredPosition),
              SizeDelta(o.SizeDelta),
              Rotation(o.Rotation) {}
    };
    static const Settings DEFAULTS;
    const Settings& Get() const { return m_settings ? *m_settings : DEFAULTS; }
    Settings& Own();

    void TellParent() const;
    template <class T>
    void Set(T Settings::*field, const T& value) {
        if (Get().*field == value)
            return;
        Own().*field = value;
        ++m_revision;
        MarkLayoutChanged();
        TellParent();
    }

    // Null while every setting has its default.
    const Settings* m_settings = nullptr;
    uint64_t m_revision = 1;

    // Where the UI pass last placed the rectangle. Made by the first pass that places it: the
    // entries of a long list that never scrolled into view carry none.
    struct Placed {
        Affine World;
        RectF Rect;
        int64_t Pass = -1;
    };
    static const Placed UNPLACED;
    Placed& Placement() {
        if (!m_placed)
            m_placed = std::make_unique<Placed>();
        return *m_placed;
    }
    std::unique_ptr<Placed> m_placed;

    static inline uint64_t s_destroyed = 0;
};

}  // namespace Engine
