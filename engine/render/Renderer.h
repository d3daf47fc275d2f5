#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/render/Geometry.h"
#include "engine/render/PixelImage.h"
#include "engine/render/WindowPlacement.h"

namespace Engine {

// A picture held by a renderer. It stays safe to drop after its renderer is gone.
class Texture {
public:
    virtual ~Texture() = default;
    int Width() const { return m_width; }
    int Height() const { return m_height; }

protected:
    int m_width = 0, m_height = 0;
};
using TexturePtr = std::shared_ptr<Texture>;

class Renderer;

// What a graphic keeps to draw itself quickly on one renderer: its textures. A graphic marks its
// cache on every draw; when a renderer begins a frame it has the caches that the frame before did
// not draw drop their textures, so pictures off screen (entries scrolled away, a hidden layout)
// hold none until they are drawn again.
class DrawCache {
public:
    DrawCache() = default;
    DrawCache(const DrawCache&) = delete;
    DrawCache& operator=(const DrawCache&) = delete;

    // Drawn in the renderer's current frame: kept through the next one.
    void MarkDrawn(Renderer& renderer);

protected:
    virtual ~DrawCache();
    // Drops the textures; the next draw makes them again.
    virtual void ReleaseTextures() = 0;

private:
    friend class Renderer;
    void Unlink();

    Renderer* m_renderer = nullptr;
    DrawCache* m_prev = nullptr;
    DrawCache* m_next = nullptr;
    int64_t m_frame = 0;
};

// What the window backend opens.
struct WindowRequest {
    std::string Title;
    // A fixed client size in window units, centred on the primary display; otherwise the size
    // and place come from WindowPlacement::Choose with the stored ones.
    std::optional<std::pair<int, int>> FixedSize;
    std::optional<WindowRect> Stored;
    // The window icon as SVG; empty for none.
    std::vector<uint8_t> IconSvg;
    // The window's class (X11) or application id (Wayland): the desktop entry's name, so that
    // docks and task bars show the entry's icon for it; empty leaves SDL's default.
    std::string AppId;
};

struct RenderStats {
    int64_t Frames = 0;
    int64_t DrawCalls = 0;        // textures and rectangles drawn this frame
    int64_t TexturesCreated = 0;  // over the renderer's life
};

// The one drawing interface of the app. Screen coordinates are pixels, y down.
// Backends: a window (hardware renderer, falling back to software) or an offscreen surface.
class Renderer {
public:
    enum class Backend { Window, Headless };

    virtual ~Renderer();

    static std::unique_ptr<Renderer> CreateHeadless(int width, int height, std::string& error);
    static std::unique_ptr<Renderer> CreateWindowed(const WindowRequest& request,
                                                    std::string& error);

    virtual Backend Kind() const = 0;
    // A different number for every renderer made in this process (and after a headless resize);
    // caches key their textures by it.
    uint64_t Id() const { return m_id; }
    // The size of the drawing surface in pixels (on a high-density display, larger than the
    // window).
    virtual int PixelWidth() const = 0;
    virtual int PixelHeight() const = 0;
    // Pixels per window unit: 1 headless, 2 on a typical high-density display.
    virtual float PixelDensity() const { return 1; }
    // Pixels per standard (96 dpi) pixel of the display the window is on (Runtime::ScreenDensity);
    // 0 headless, where there is no display to measure.
    virtual float DisplayDensity() const { return 0; }
    // Window backend: resizes the window (in window units); headless: makes a new surface.
    virtual void Resize(int width, int height) = 0;
    virtual std::string Description() const = 0;
    // The size in pixels of the display the window is on: the largest the window can grow to.
    // None headless.
    virtual std::optional<std::pair<int, int>> DisplayPixelSize() const { return std::nullopt; }
    // Waits for the display's refresh when presenting (window backend only).
    virtual void SetVSync(bool) {}
    // The window's size and place in window units, worth keeping for the next start: the
    // client size, and the outer corner of the frame a window manager draws around it (the kind
    // of place a new window is opened at); none headless, nor while maximised or full screen.
    virtual std::optional<WindowRect> WindowBounds() const { return std::nullopt; }
    // Window backend only: the title bar's text, and full screen on the window's display.
    virtual void SetTitle(const std::string&) {}
    virtual void SetFullscreen(bool) {}
    // Window backend only: brings the window to the front and gives it the input focus, where
    // the window manager allows; a minimised window is restored first.
    virtual void Raise() {}
    virtual bool IsFullscreen() const { return false; }

    virtual void BeginFrame(Color clear) = 0;
    // A filled rectangle, turned clockwise by angle degrees about its centre.
    virtual void FillRect(const RectF& rect, Color color, float angle = 0) = 0;
    // Draws the texture into dst, tinted, turned clockwise by angle degrees about dst's centre.
    virtual void DrawTexture(const Texture& texture, const RectF& dst, Color tint,
                             float angle = 0) = 0;
    // Limits drawing to a rectangle; null lifts the limit.
    virtual void SetClip(const RectF* clip) = 0;
    virtual void Present() = 0;
    // The current frame's pixels (call before Present in the window backend).
    virtual bool ReadPixels(PixelImage& out, std::string& error) = 0;
    bool SaveScreenshot(const std::filesystem::path& path, std::string& error);

    // An SVG rasterised to fit within width x height pixels, keeping its aspect.
    virtual TexturePtr CreateSvgTexture(std::span<const uint8_t> svg, int width, int height,
                                        std::string& error) = 0;
    // The same into plain pixels. Safe on any thread: a large picture is rasterised off the main
    // thread and then handed to CreateTexture.
    static bool RasteriseSvg(std::span<const uint8_t> svg, int width, int height, PixelImage& out,
                             std::string& error);
    virtual TexturePtr CreateTexture(const PixelImage& pixels) = 0;
    // The pixels resampled to width x height by a linear filter (about a millisecond for a
    // screen, against tens for a raster). Down to half the size each way it looks as if
    // rasterised at the new size; below that, it would lose detail.
    virtual TexturePtr CreateStretchedTexture(const PixelImage& pixels, int width, int height) = 0;
    // A surface made by the text engine (an SDL_Surface*, kept opaque here); the surface stays
    // owned by the caller.
    virtual TexturePtr CreateTextureFromSurface(void* sdlSurface) = 0;

    RenderStats& Stats() { return m_stats; }
    // Draw caches holding textures of this renderer (tests of the release).
    size_t LiveDrawCaches() const;

protected:
    Renderer();
    // Called by BeginFrame after counting the frame: the caches the previous frame did not draw
    // drop their textures.
    void ReleaseUndrawnCaches();
    // After the backend lost its textures (a new surface): cached textures must be remade.
    void RenewId();
    RenderStats m_stats;

private:
    friend class DrawCache;
    uint64_t m_id;
    DrawCache* m_caches = nullptr;
};

}  // namespace Engine
