// The SDL2 backends of the renderer: a window (hardware, else software) and an offscreen surface.
#include <SDL.h>
#include <SDL_image.h>
#if GW_HAVE_X11
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#endif

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cmath>
#include <cstring>
#include <string_view>

#include "engine/Log.h"
#include "engine/render/Renderer.h"

namespace Engine {

namespace {

// The constructor and RenewId both draw from this counter, so no two renderers, nor one renderer
// before and after a rebuild, share an id. TextEngine puts the id in its run keys and relies on
// that.
std::atomic<uint64_t> g_nextRendererId{1};

class SdlTexture final : public Texture {
public:
    SdlTexture(SDL_Texture* texture, int w, int h, bool opaque, std::weak_ptr<int> alive)
        : m_texture(texture), m_opaque(opaque), m_alive(std::move(alive)) {
        m_width = w;
        m_height = h;
    }
    ~SdlTexture() override {
        // A renderer frees its textures itself; after that the handle is dangling.
        if (!m_alive.expired())
            SDL_DestroyTexture(m_texture);
    }
    SDL_Texture* Handle() const { return m_texture; }
    // Every pixel fully covers: drawn untinted, it is copied instead of blended.
    bool Opaque() const { return m_opaque; }
    bool BelongsTo(const std::shared_ptr<int>& alive) const {
        return !m_alive.owner_before(alive) && !alive.owner_before(m_alive);
    }

private:
    SDL_Texture* m_texture;
    bool m_opaque;
    std::weak_ptr<int> m_alive;
};

// The SVG as a surface of width x height pixels (nanosvg through SDL_image: safe on any thread).
SDL_Surface* Rasterise(std::span<const uint8_t> svg, int width, int height, std::string& error) {
    // The stream reads `svg` in place, so the bytes must stay valid until it is closed below. The
    // SVG loader leaves the stream open, which is why it is closed here whether or not loading
    // worked.
    SDL_RWops* rw = SDL_RWFromConstMem(svg.data(), static_cast<int>(svg.size()));
    SDL_Surface* s = rw ? IMG_LoadSizedSVG_RW(rw, width, height) : nullptr;
    if (rw)
        SDL_RWclose(rw);
    if (!s)
        error = std::string("cannot rasterise the SVG: ") + IMG_GetError();
    return s;
}

// The surface's pixels as RGBA rows; frees the surface.
bool TakePixels(SDL_Surface* s, PixelImage& out) {
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
    // The conversion made a separate surface, so the source goes at once, even when the conversion
    // failed. Callers must not touch `s` after this call.
    SDL_FreeSurface(s);
    if (!rgba)
        return false;
    out.Width = rgba->w;
    out.Height = rgba->h;
    out.Rgba.resize(static_cast<size_t>(out.Width) * out.Height * 4);
    SDL_LockSurface(rgba);
    // Rows are copied one by one because the surface may pad them. With a width of 3 and a pitch
    // of 16, row 2 is read from byte 32 and written to byte 24.
    for (int y = 0; y < out.Height; ++y)
        std::memcpy(&out.Rgba[static_cast<size_t>(y) * out.Width * 4],
                    static_cast<uint8_t*>(rgba->pixels) + static_cast<size_t>(y) * rgba->pitch,
                    static_cast<size_t>(out.Width) * 4);
    SDL_UnlockSurface(rgba);
    SDL_FreeSurface(rgba);
    return true;
}

// The window's name as X11 window managers and tools read it. SDL writes WM_NAME in the current
// locale's own encoding, which for a UTF-8 locale is the type "UTF-8" that no one reads (and in
// the C locale a title beyond ASCII is not written at all). WM_NAME takes STRING (Latin-1) when
// the title fits it, else COMPOUND_TEXT; _NET_WM_NAME takes the UTF-8 bytes as UTF8_STRING.
void SetX11WindowName([[maybe_unused]] SDL_Window* window,
                      [[maybe_unused]] const std::string& title) {
#if GW_HAVE_X11
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return;
    ::Display* display = info.info.x11.display;
    ::Window xwindow = info.info.x11.window;
    char* list[] = {const_cast<char*>(title.c_str())};
    XTextProperty name{};
    if (Xutf8TextListToTextProperty(display, list, 1, XStdICCTextStyle, &name) >= 0 && name.value) {
        XSetWMName(display, xwindow, &name);
        XFree(name.value);
    }
    XChangeProperty(display, xwindow, XInternAtom(display, "_NET_WM_NAME", False),
                    XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()),
                    static_cast<int>(title.size()));
    XFlush(display);
#endif
}

// Whether the renderer is OpenGL drawn by the CPU (Mesa's llvmpipe or softpipe, as under Xvfb or
// on a machine without a GPU driver). Every quad then runs through generated shader code: a frame
// costs several times what SDL's own software renderer takes for the same pictures.
bool IsSoftwareGl(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name ||
        std::strncmp(info.name, "opengl", 6) != 0)
        return false;
    using GetString = const unsigned char* (*)(unsigned);
    auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    constexpr unsigned GL_RENDERER_NAME = 0x1F01;
    const auto* name = get ? reinterpret_cast<const char*>(get(GL_RENDERER_NAME)) : nullptr;
    return name && (std::strstr(name, "llvmpipe") || std::strstr(name, "softpipe") ||
                    std::strstr(name, "Software Rasterizer"));
}

// Whether no pixel of the surface lets anything through (a screen's background).
bool IsOpaque(SDL_Surface* s) {
    const SDL_PixelFormat* f = s->format;
    if (!f->Amask)
        return true;
    if (f->BytesPerPixel != 4 || SDL_LockSurface(s) != 0)
        return false;
    bool opaque = true;
    for (int y = 0; y < s->h && opaque; ++y) {
        const auto* row = reinterpret_cast<const Uint32*>(static_cast<const uint8_t*>(s->pixels) +
                                                          static_cast<size_t>(y) * s->pitch);
        for (int x = 0; x < s->w; ++x)
            if ((row[x] & f->Amask) != f->Amask) {
                opaque = false;
                break;
            }
    }
    SDL_UnlockSurface(s);
    return opaque;
}

// The pixels whose centres lie inside r. SDL's software renderer cuts a float rectangle's
// position and size to whole pixels one by one, so a panel 659.9 px tall at y 108.1 ended a row
// short of the screen's edge and let what lay under it show through. Rounding each edge instead
// makes rectangles that meet share their edge exactly; one thinner than a pixel keeps one.
SDL_Rect PixelRect(const RectF& r) {
    int x0 = static_cast<int>(std::lround(r.X)), y0 = static_cast<int>(std::lround(r.Y));
    int x1 = static_cast<int>(std::lround(r.X + r.W)),
        y1 = static_cast<int>(std::lround(r.Y + r.H));
    if (x1 == x0 && r.W > 0)
        ++x1;
    if (y1 == y0 && r.H > 0)
        ++y1;
    return {x0, y0, x1 - x0, y1 - y0};
}

// Rounds outwards to whole pixels, so partly covered pixels stay inside. X = 1.5 with W = 2 runs
// from 1 to 4 and gives a width of 3; a negative size gives 0.
SDL_Rect OuterRect(const RectF& r) {
    int x0 = static_cast<int>(std::floor(r.X)), y0 = static_cast<int>(std::floor(r.Y));
    int x1 = static_cast<int>(std::ceil(r.X + r.W)), y1 = static_cast<int>(std::ceil(r.Y + r.H));
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

class SdlRenderer final : public Renderer {
public:
    ~SdlRenderer() override { Teardown(); }

    static std::unique_ptr<SdlRenderer> Headless(int w, int h, std::string& error) {
        std::unique_ptr<SdlRenderer> r(new SdlRenderer());
        r->m_kind = Backend::Headless;
        if (!r->MakeSurface(w, h, error))
            return nullptr;
        return r;
    }

    static std::unique_ptr<SdlRenderer> Windowed(const WindowRequest& request, std::string& error) {
        // SDL 2.26 reads these when its video starts; a value the user set stays.
        if (!request.AppId.empty()) {
            SDL_setenv("SDL_VIDEO_X11_WMCLASS", request.AppId.c_str(), 0);
            SDL_setenv("SDL_VIDEO_WAYLAND_WMCLASS", request.AppId.c_str(), 0);
        }
        // A touch is read as finger events only: SDL's mouse copy of it would click twice, and
        // a mouse needs no touch copy (SDL makes one on phones by default).
        SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
        SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
        if (!SDL_WasInit(SDL_INIT_VIDEO) &&
            SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
            error = std::string("cannot start SDL video (is there a display?): ") + SDL_GetError();
            return nullptr;
        }
        // Without a display SDL falls back to its offscreen driver and the window would run
        // unseen; that driver counts only when asked for by name.
        const char* driver = SDL_GetCurrentVideoDriver();
        const char* asked = SDL_getenv("SDL_VIDEODRIVER");
        if (driver &&
            (std::string_view(driver) == "offscreen" || std::string_view(driver) == "dummy") &&
            !(asked && std::string_view(asked) == driver)) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
            error =
                "no usable display to open a window on (DISPLAY and WAYLAND_DISPLAY reach "
                "none); run it on a desktop, or with --headless";
            return nullptr;
        }
        std::unique_ptr<SdlRenderer> r(new SdlRenderer());
        r->m_kind = Backend::Window;
        r->m_ownsVideo = true;
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");

        // The usable areas leave out panels and docks; the primary display comes first.
        std::vector<WindowRect> areas;
        for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
            SDL_Rect b;
            if (SDL_GetDisplayUsableBounds(i, &b) == 0 && b.w > 0 && b.h > 0)
                areas.push_back({b.x, b.y, b.w, b.h});
        }
        int minW = WindowPlacement::MIN_WIDTH, minH = WindowPlacement::MIN_HEIGHT;
        WindowRect place;
        int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
        if (request.FixedSize) {
            place.W = request.FixedSize->first, place.H = request.FixedSize->second;
            // An explicit smaller size (tests, scripts) is allowed below the usual minimum.
            minW = std::min(minW, place.W), minH = std::min(minH, place.H);
        } else {
            place = WindowPlacement::Choose(request.Stored, areas);
            x = place.X, y = place.Y;
        }
        r->m_window = SDL_CreateWindow(request.Title.c_str(), x, y, place.W, place.H,
                                       SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
        if (!r->m_window) {
            error = std::string("cannot open a window: ") + SDL_GetError();
            return nullptr;
        }
        SDL_GetWindowPosition(r->m_window, &place.X, &place.Y);
        std::string on = areas.empty()
                             ? std::string("no display bounds")
                             : "display area " + std::to_string(areas[0].W) + "x" +
                                   std::to_string(areas[0].H) + " at " +
                                   std::to_string(areas[0].X) + "," + std::to_string(areas[0].Y);
        Log::Info("Window: " + std::to_string(place.W) + "x" + std::to_string(place.H) + " at " +
                  std::to_string(place.X) + "," + std::to_string(place.Y) + " (primary " + on +
                  ")");
        r->m_renderer = SDL_CreateRenderer(r->m_window, -1, SDL_RENDERER_ACCELERATED);
        if (!r->m_renderer) {
            Log::Info(std::string("No hardware renderer (") + SDL_GetError() +
                      "), drawing in software");
        } else if (IsSoftwareGl(r->m_renderer)) {
            Log::Info("OpenGL is drawn by the CPU here; drawing with SDL's software renderer");
            SDL_DestroyRenderer(r->m_renderer);
            r->m_renderer = nullptr;
            // The window's pixels then go to the screen as they are (X11 shared memory), not
            // through that same OpenGL once more.
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        }
        if (!r->m_renderer)
            r->m_renderer = SDL_CreateRenderer(r->m_window, -1, SDL_RENDERER_SOFTWARE);
        if (!r->m_renderer) {
            error = std::string("cannot create a renderer for the window: ") + SDL_GetError();
            return nullptr;
        }
        // After the renderer: an OpenGL renderer makes the window anew, without these hints.
        SDL_SetWindowMinimumSize(r->m_window, minW, minH);
        r->SetIcon(request.IconSvg);
        r->AfterRendererMade();
        return r;
    }

    Backend Kind() const override { return m_kind; }

    int PixelWidth() const override { return OutputSize().first; }
    int PixelHeight() const override { return OutputSize().second; }

    // Pixels per window unit, the factor by which ProcessSdlEvent scales mouse positions. A window
    // 800 units wide with 1600 pixels of output gives 2; a width of 0 gives 1 instead of a
    // division by zero.
    float PixelDensity() const override {
        if (!m_window)
            return 1;
        int ww = 0, wh = 0;
        SDL_GetWindowSize(m_window, &ww, &wh);
        return ww > 0 ? static_cast<float>(PixelWidth()) / ww : 1.f;
    }

    float DisplayDensity() const override {
        if (!m_window)
            return 0;
        // A desktop that scales windows itself (Wayland, macOS) says so by a drawing surface
        // larger than the window; X11 does not, and there the display's own dots per inch tell.
        // Rounded to quarters, so that a monitor a little off 96 dpi keeps one pixel per pixel.
        // A display that tells no size (Xvfb, some projectors) is taken for a standard one whose
        // short side is 1080 pixels: a 4K screen then counts as twice as dense, not as four
        // ordinary monitors.
        float dpiDensity = 1;
        float ddpi = 0;
        SDL_Rect bounds{};
        int display = SDL_GetWindowDisplayIndex(m_window);
        if (display >= 0 && SDL_GetDisplayDPI(display, &ddpi, nullptr, nullptr) == 0 && ddpi > 0)
            dpiDensity = std::round(ddpi / 96.f * 4.f) / 4.f;
        else if (display >= 0 && SDL_GetDisplayBounds(display, &bounds) == 0)
            dpiDensity =
                std::floor(static_cast<float>(std::min(bounds.w, bounds.h)) / 1080.f * 4.f) / 4.f;
        return std::max(PixelDensity(), std::clamp(dpiDensity, 1.f, 4.f));
    }

    void Resize(int width, int height) override {
        if (m_window) {
            SDL_SetWindowSize(m_window, width, height);
            return;
        }
        // An unchanged size must not rebuild anything, because a rebuild makes every existing
        // texture unusable.
        if (m_surface && m_surface->w == width && m_surface->h == height)
            return;
        std::string error;
        // The software renderer is bound to its surface, so a new size means replacing both. The
        // old pair has to go first, since MakeSurface overwrites the pointers.
        Teardown();
        if (!MakeSurface(width, height, error))
            Log::Error("Renderer: " + error);
        // Done even when the rebuild failed: the old textures are gone either way, and run keys
        // holding the old id must no longer match.
        RenewId();
    }

    std::optional<std::pair<int, int>> DisplayPixelSize() const override {
        SDL_Rect bounds;
        if (!m_window || SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(m_window), &bounds) != 0)
            return std::nullopt;
        const float density = PixelDensity();
        return std::pair{static_cast<int>(std::lround(bounds.w * density)),
                         static_cast<int>(std::lround(bounds.h * density))};
    }

    void SetVSync(bool on) override {
        if (m_window)
            SDL_RenderSetVSync(m_renderer, on ? 1 : 0);
    }

    void SetTitle(const std::string& title) override {
        if (!m_window)
            return;
        // Xlib converts the title through the C locale, which is "C" unless set: a title beyond
        // ASCII (the dash in "… — Gloamwick") would then be dropped, from WM_NAME's compound text
        // too. Convert it as UTF-8.
        const char* current = std::setlocale(LC_CTYPE, nullptr);
        std::string saved = current ? current : "C";
        std::setlocale(LC_CTYPE, "C.UTF-8");
        SDL_SetWindowTitle(m_window, title.c_str());
        SetX11WindowName(m_window, title);
        std::setlocale(LC_CTYPE, saved.c_str());
    }
    // The desktop kind of full screen: the window covers its display at the display's own mode.
    void SetFullscreen(bool on) override {
        if (m_window)
            SDL_SetWindowFullscreen(m_window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    }
    void Raise() override {
        if (!m_window)
            return;
        if (SDL_GetWindowFlags(m_window) & SDL_WINDOW_MINIMIZED)
            SDL_RestoreWindow(m_window);
        SDL_RaiseWindow(m_window);
    }
    bool IsFullscreen() const override {
        return m_window && (SDL_GetWindowFlags(m_window) & SDL_WINDOW_FULLSCREEN) != 0;
    }

    std::optional<WindowRect> WindowBounds() const override {
        if (!m_window)
            return std::nullopt;
        Uint32 flags = SDL_GetWindowFlags(m_window);
        if (flags & (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MINIMIZED))
            return std::nullopt;
        WindowRect r;
        SDL_GetWindowPosition(m_window, &r.X, &r.Y);
        SDL_GetWindowSize(m_window, &r.W, &r.H);
        // SDL reports where the client area is, but a window manager places a new window by its
        // frame (the title bar and borders around it): keep the frame's corner, or each start
        // would open one title bar lower. Without a window manager the borders are zero.
        int top = 0, left = 0, bottom = 0, right = 0;
        if (SDL_GetWindowBordersSize(m_window, &top, &left, &bottom, &right) == 0)
            r.X -= left, r.Y -= top;
        return r;
    }

    std::string Description() const override {
        // Zeroed first, so a failed query leaves the name null and the text shows '?'.
        SDL_RendererInfo info{};
        SDL_GetRendererInfo(m_renderer, &info);
        std::string kind = m_kind == Backend::Window ? "window" : "headless";
        return kind + " renderer '" + (info.name ? info.name : "?") + "' " +
               std::to_string(PixelWidth()) + "x" + std::to_string(PixelHeight());
    }

    void BeginFrame(Color clear) override {
        ++m_stats.Frames;
        m_stats.DrawCalls = 0;
        // Must follow the frame increment above, since the age limit is worked out from the new
        // frame number.
        ReleaseUndrawnCaches();
        // A clip left over from the last frame would otherwise cut off this frame's drawing.
        SDL_RenderSetClipRect(m_renderer, nullptr);
        SDL_SetRenderDrawColor(m_renderer, clear.R, clear.G, clear.B, clear.A);
        SDL_RenderClear(m_renderer);
    }

    void FillRect(const RectF& rect, Color c, float angle) override {
        if (angle != 0) {
            if (!m_white) {
                SDL_Surface* s =
                    SDL_CreateRGBSurfaceWithFormat(0, 1, 1, 32, SDL_PIXELFORMAT_RGBA32);
                SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 255, 255, 255, 255));
                m_white = CreateTextureFromSurface(s);
                SDL_FreeSurface(s);
            }
            if (m_white)
                DrawTexture(*m_white, rect, c, angle);
            return;
        }
        ++m_stats.DrawCalls;
        SDL_SetRenderDrawBlendMode(m_renderer, SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColor(m_renderer, c.R, c.G, c.B, c.A);
        SDL_Rect r = PixelRect(rect);
        SDL_RenderFillRect(m_renderer, &r);
    }

    void DrawTexture(const Texture& texture, const RectF& dst, Color tint, float angle) override {
        auto& t = static_cast<const SdlTexture&>(texture);
        if (!t.BelongsTo(m_alive))
            return;  // Made by another (or a replaced) renderer.
        ++m_stats.DrawCalls;
        SDL_SetTextureColorMod(t.Handle(), tint.R, tint.G, tint.B);
        SDL_SetTextureAlphaMod(t.Handle(), tint.A);
        // Blending a picture that covers every pixel changes nothing but its cost (in software,
        // several times that of a copy).
        SDL_SetTextureBlendMode(t.Handle(), t.Opaque() && tint.A == 255 && angle == 0
                                                ? SDL_BLENDMODE_NONE
                                                : SDL_BLENDMODE_BLEND);
        SDL_FRect r{dst.X, dst.Y, dst.W, dst.H};
        if (angle == 0)
            SDL_RenderCopyF(m_renderer, t.Handle(), nullptr, &r);
        else
            SDL_RenderCopyExF(m_renderer, t.Handle(), nullptr, &r, angle, nullptr, SDL_FLIP_NONE);
    }

    void SetClip(const RectF* clip) override {
        if (!clip) {
            SDL_RenderSetClipRect(m_renderer, nullptr);
            return;
        }
        SDL_Rect r = OuterRect(*clip);
        if (r.w == 0 || r.h == 0)
            r = {-1, -1, 1, 1};  // An empty clip must hide everything, not lift the limit.
        SDL_RenderSetClipRect(m_renderer, &r);
    }

    // A headless frame has nowhere to be shown; it stays in m_surface, where ReadPixels can fetch
    // it.
    void Present() override {
        if (m_window)
            SDL_RenderPresent(m_renderer);
    }

    // For a window, call this before Present, as SDL leaves the back buffer undefined afterwards.
    // `out` is resized before the read, so after a failure its contents mean nothing.
    bool ReadPixels(PixelImage& out, std::string& error) override {
        auto [w, h] = OutputSize();
        out.Width = w;
        out.Height = h;
        out.Rgba.resize(static_cast<size_t>(w) * h * 4);
        if (SDL_RenderReadPixels(m_renderer, nullptr, SDL_PIXELFORMAT_RGBA32, out.Rgba.data(),
                                 w * 4) != 0) {
            error = std::string("cannot read the frame's pixels: ") + SDL_GetError();
            return false;
        }
        return true;
    }

    TexturePtr CreateSvgTexture(std::span<const uint8_t> svg, int width, int height,
                                std::string& error) override {
        SDL_Surface* s = Rasterise(svg, width, height, error);
        if (!s)
            return nullptr;
        TexturePtr t = CreateTextureFromSurface(s);
        // The texture holds its own copy of the pixels, so the surface can be freed whether or not
        // it was made.
        SDL_FreeSurface(s);
        if (!t)
            error = std::string("cannot make a texture: ") + SDL_GetError();
        return t;
    }

    TexturePtr CreateTexture(const PixelImage& pixels) override {
        // The surface borrows the caller's buffer instead of copying it, and freeing the surface
        // leaves the buffer alone. The rows must be tightly packed, Width * 4 bytes each. The
        // const_cast only satisfies SDL's signature; the pixels are just read.
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(
            const_cast<uint8_t*>(pixels.Rgba.data()), pixels.Width, pixels.Height, 32,
            pixels.Width * 4, SDL_PIXELFORMAT_RGBA32);
        if (!s)
            return nullptr;
        TexturePtr t = CreateTextureFromSurface(s);
        SDL_FreeSurface(s);
        return t;
    }

    TexturePtr CreateStretchedTexture(const PixelImage& pixels, int width, int height) override {
        SDL_Surface* from = SDL_CreateRGBSurfaceWithFormatFrom(
            const_cast<uint8_t*>(pixels.Rgba.data()), pixels.Width, pixels.Height, 32,
            pixels.Width * 4, SDL_PIXELFORMAT_RGBA32);
        SDL_Surface* to =
            SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
        TexturePtr t;
        if (from && to && SDL_SoftStretchLinear(from, nullptr, to, nullptr) == 0)
            t = CreateTextureFromSurface(to);
        SDL_FreeSurface(from);
        SDL_FreeSurface(to);
        return t;
    }

    TexturePtr CreateTextureFromSurface(void* surface) override {
        auto* s = static_cast<SDL_Surface*>(surface);
        SDL_Texture* tex = SDL_CreateTextureFromSurface(m_renderer, s);
        if (!tex)
            return nullptr;
        SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
        ++m_stats.TexturesCreated;
        return std::make_shared<SdlTexture>(tex, s->w, s->h, IsOpaque(s), m_alive);
    }

private:
    SdlRenderer() = default;

    // Gives 0x0 when there is no renderer, as after a failed Resize.
    std::pair<int, int> OutputSize() const {
        int w = 0, h = 0;
        if (m_renderer)
            SDL_GetRendererOutputSize(m_renderer, &w, &h);
        return {w, h};
    }

    // On failure the members made so far stay set; Teardown frees them later.
    bool MakeSurface(int w, int h, std::string& error) {
        m_surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
        if (!m_surface) {
            error = std::string("cannot make an offscreen surface: ") + SDL_GetError();
            return false;
        }
        m_renderer = SDL_CreateSoftwareRenderer(m_surface);
        if (!m_renderer) {
            error = std::string("cannot make a software renderer: ") + SDL_GetError();
            return false;
        }
        AfterRendererMade();
        return true;
    }

    // A bad icon is only logged, because the window works without one. SDL keeps its own copy, so
    // the surface is freed here.
    void SetIcon(const std::vector<uint8_t>& svg) {
        if (svg.empty())
            return;
        SDL_RWops* rw = SDL_RWFromConstMem(svg.data(), static_cast<int>(svg.size()));
        SDL_Surface* icon = rw ? IMG_LoadSizedSVG_RW(rw, 256, 256) : nullptr;
        if (rw)
            SDL_RWclose(rw);
        if (!icon) {
            Log::Error(std::string("Window icon: cannot rasterise the SVG: ") + IMG_GetError());
            return;
        }
        SDL_SetWindowIcon(m_window, icon);
        SDL_FreeSurface(icon);
    }

    void AfterRendererMade() {
        // A fresh token for each SDL renderer. It must exist before the first texture is made,
        // since a texture takes its weak reference at creation.
        m_alive = std::make_shared<int>(0);
        SDL_SetRenderDrawBlendMode(m_renderer, SDL_BLENDMODE_BLEND);
    }

    // The order matters. m_white goes while the token still lives, so it destroys its own handle;
    // then the token expires, so textures held elsewhere leave theirs to SDL_DestroyRenderer. The
    // renderer goes before the surface or window it draws to. Pointers are cleared, so the
    // destructor may run this again after Resize.
    void Teardown() {
        m_white.reset();
        m_alive.reset();
        if (m_renderer)
            SDL_DestroyRenderer(m_renderer);
        m_renderer = nullptr;
        if (m_surface)
            SDL_FreeSurface(m_surface);
        m_surface = nullptr;
        if (m_window)
            SDL_DestroyWindow(m_window);
        m_window = nullptr;
        if (m_ownsVideo)
            SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        m_ownsVideo = false;
    }

    Backend m_kind = Backend::Headless;
    SDL_Window* m_window = nullptr;
    SDL_Renderer* m_renderer = nullptr;
    SDL_Surface* m_surface = nullptr;
    // Only the ownership of this token counts; the int is never read.
    std::shared_ptr<int> m_alive;
    TexturePtr m_white;
    bool m_ownsVideo = false;
};

}  // namespace

Renderer::Renderer() : m_id(g_nextRendererId++) {}

// Each Unlink makes the next cache the head of the list, so the loop ends when the list is empty.
Renderer::~Renderer() {
    // The caches outlive their renderer (objects end after the display): they must not point here.
    while (m_caches)
        m_caches->Unlink();
}

size_t Renderer::LiveDrawCaches() const {
    size_t n = 0;
    for (const DrawCache* c = m_caches; c; c = c->m_next)
        ++n;
    return n;
}

void Renderer::ReleaseUndrawnCaches() {
    // BeginFrame has already counted the new frame. When it makes Frames 10, `keep` is 9: a cache
    // drawn in frame 9 stays, while one last drawn in frame 8 is unlinked and gives up its
    // textures.
    const int64_t keep = m_stats.Frames - 1;
    for (DrawCache* c = m_caches; c;) {
        // Read before Unlink, which sets m_next to null.
        DrawCache* next = c->m_next;
        if (c->m_frame < keep) {
            c->Unlink();
            c->ReleaseTextures();
        }
        c = next;
    }
}

DrawCache::~DrawCache() {
    Unlink();
}

// Puts the cache at the head of this renderer's list on its first draw, leaving any other
// renderer's list first, since its links fit only one. Later draws only refresh the frame number,
// which keeps ReleaseUndrawnCaches away.
void DrawCache::MarkDrawn(Renderer& renderer) {
    if (m_renderer != &renderer) {
        Unlink();
        m_renderer = &renderer;
        m_next = renderer.m_caches;
        if (m_next)
            m_next->m_prev = this;
        renderer.m_caches = this;
    }
    m_frame = renderer.m_stats.Frames;
}

// Calling this on a cache in no list does nothing. A null m_prev means the cache is the head, so
// the renderer's own pointer moves on instead of a neighbour's. The textures are left alone.
void DrawCache::Unlink() {
    if (!m_renderer)
        return;
    if (m_prev)
        m_prev->m_next = m_next;
    else
        m_renderer->m_caches = m_next;
    if (m_next)
        m_next->m_prev = m_prev;
    m_renderer = nullptr;
    m_prev = m_next = nullptr;
}

void Renderer::RenewId() {
    m_id = g_nextRendererId++;
}

std::unique_ptr<Renderer> Renderer::CreateHeadless(int width, int height, std::string& error) {
    return SdlRenderer::Headless(width, height, error);
}

std::unique_ptr<Renderer> Renderer::CreateWindowed(const WindowRequest& request,
                                                   std::string& error) {
    return SdlRenderer::Windowed(request, error);
}

bool Renderer::RasteriseSvg(std::span<const uint8_t> svg, int width, int height, PixelImage& out,
                            std::string& error) {
    SDL_Surface* s = Rasterise(svg, width, height, error);
    if (!s)
        return false;
    // TakePixels frees `s` on both outcomes, so there is nothing left to release here.
    const bool ok = TakePixels(s, out);
    if (!ok)
        error = std::string("cannot convert the rasterised SVG: ") + SDL_GetError();
    return ok;
}

bool Renderer::SaveScreenshot(const std::filesystem::path& path, std::string& error) {
    PixelImage image;
    // Saving is skipped when reading fails, so `error` comes from the step that went wrong.
    return ReadPixels(image, error) && image.SavePng(path, error);
}

bool PixelImage::SavePng(const std::filesystem::path& path, std::string& error) const {
    // Wraps Rgba without copying, so the buffer must hold Width * Height * 4 bytes and outlive
    // `s`.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<uint8_t*>(Rgba.data()), Width, Height, 32, Width * 4, SDL_PIXELFORMAT_RGBA32);
    if (!s) {
        error = std::string("cannot wrap the pixels: ") + SDL_GetError();
        return false;
    }
    bool ok = IMG_SavePNG(s, path.string().c_str()) == 0;
    if (!ok)
        error = "cannot write '" + path.string() + "': " + IMG_GetError();
    SDL_FreeSurface(s);
    return ok;
}

bool PixelImage::LoadPng(const std::filesystem::path& path, PixelImage& out, std::string& error) {
    // SDL_image goes by the file's content, so other picture formats it supports load as well.
    SDL_Surface* s = IMG_Load(path.string().c_str());
    if (!s) {
        error = "cannot read '" + path.string() + "': " + IMG_GetError();
        return false;
    }
    const bool ok = TakePixels(s, out);
    if (!ok)
        error = std::string("cannot convert the picture: ") + SDL_GetError();
    return ok;
}

}  // namespace Engine
