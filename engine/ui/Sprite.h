#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/render/Geometry.h"
#include "engine/render/Renderer.h"

namespace Engine {

// A picture from the built-in assets: the SVG "sprites/<Name>.svg", where the name is
// "<Set>/<Sprite>" (for example "TicketIcons/Who"). Rasterised at the size it is drawn at.
class Sprite {
public:
    Sprite() = default;
    // "UI/Button", "UI/Button.svg" or "sprites/UI/Button.svg".
    explicit Sprite(std::string_view name);
    static Sprite FromSet(std::string_view set, std::string_view name);

    bool IsNull() const { return m_name == nullptr; }
    explicit operator bool() const { return !IsNull(); }
    const std::string& Name() const;
    std::string AssetName() const { return "sprites/" + Name() + ".svg"; }
    bool Exists() const;
    // The size the SVG asks for (width, height or viewBox); zero when unknown or missing.
    Vec2 NaturalSize() const;
    // Whether the caller still holds an earlier picture of this sprite that it can show scaled.
    enum class Holding { Nothing, Previous };
    // The picture covering width x height pixels, from the cache; null when it cannot be made.
    // A caller that passes `pending` lets a large picture for a window be rasterised off the main
    // thread: null then, with *pending set, until a later frame finds it done (the runtime draws
    // that frame anew). In a window, a caller holding a previous picture of any size waits first
    // for the new size to settle, showing the one it holds.
    TexturePtr TextureFor(Renderer& renderer, int width, int height, bool* pending = nullptr,
                          Holding holding = Holding::Nothing) const;

    // Names are kept once each, so equal names are the same pointer.
    friend bool operator==(const Sprite&, const Sprite&) = default;
    // Waits for the pictures being rasterised off the main thread, and has the pictures drawn
    // until the next frame rasterised at once at their size: a screenshot shows them all.
    static void FinishRasters();

    // This sprite fills the screen in one of its layouts. Once a window has stood a second, it is
    // rasterised off the main thread, once, at the display's size; after that the picture is
    // resampled from that raster at any size down to half of it, so a turn or a new window size
    // shows it at once instead of rasterising it anew.
    void PrepareForScreen() const;
    bool IsPrepared() const;
    // SVG rasters begun in this runtime, on any thread (tests).
    static int64_t RastersMade();

private:
    // The process keeps one copy of each sprite name (a few hundred at most); null for none.
    const std::string* m_name = nullptr;
};

// Sprites grouped by the folder below "sprites/" (TicketIcons, Body, Markers, UI).
class SpriteSet {
public:
    static std::vector<std::string> Names(std::string_view set);
    static Sprite Get(std::string_view set, std::string_view name) {
        return Sprite::FromSet(set, name);
    }
};

}  // namespace Engine
