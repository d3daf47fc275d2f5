#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "engine/render/Geometry.h"
#include "engine/render/Renderer.h"
#include "engine/ui/UiSystem.h"

union SDL_Event;

namespace Engine {

class Runtime;

// What the app shows on: a window (its shape is the screen size the runtime sees) or an offscreen
// surface. Hooks into the runtime's frame: events become input before the updates, the UI
// routes the pointer, and each frame is drawn at its end (headless: only when asked, as a shot).
class Display {
public:
    enum class Mode { Window, Headless };
    // How the window gets its size: exactly the given one, or from the display (the first
    // window fits it; later starts come back at the stored size and place).
    enum class Sizing { Fixed, FitDisplay };
    struct Options {
        Mode Kind = Mode::Headless;
        int Width = 540, Height = 960;  // window units, or pixels headless
        std::string Title = "Gloamwick";
        Sizing WindowSizing = Sizing::Fixed;
        // The stored setting that keeps the window's last size and place; empty keeps none.
        std::string PlacementKey = {};
        // The built-in SVG asset shown as the window icon; empty for none.
        std::string IconAsset = {};
        // The window's class or application id (the desktop entry's name); empty for SDL's.
        std::string AppId = {};
    };

    // Null with `error` set when the display cannot be made (no video device, for example).
    static std::unique_ptr<Display> Create(Runtime& runtime, const Options& options,
                                           std::string& error);
    ~Display();
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    // The display of the current runtime, if any.
    static Display* Current();

    Renderer& GetRenderer() { return *m_renderer; }
    UiSystem& Ui() { return m_ui; }
    // Draws the current state now (not presented).
    void DrawFrame();
    // Draws the current state and saves it as a PNG.
    bool SaveScreenshot(const std::filesystem::path& path, std::string& error);
    void Resize(int width, int height);
    // Frames drawn and presented at the end of a frame: only those whose picture changed, or
    // after the window was exposed, resized or focused. Headless counts the frames it would
    // present without drawing them.
    int64_t PresentCount() const { return m_presents; }
    void ForceRedraw() { m_forceRedraw = true; }
    // The window's title (kept headless too, where there is no title bar to show it).
    void SetTitle(std::string title);
    const std::string& Title() const { return m_title; }
    // Brings the window to the front (nothing headless).
    void Raise();

    // Behind everything; the screens draw their own backgrounds.
    Color ClearColor = Color::Rgb(0x0b0f16);

private:
    Display(Runtime& runtime, std::unique_ptr<Renderer> renderer, std::string placementKey);
    void PumpEvents();
    // The desktop's own keys, handled before the app's input: Ctrl+Q quits, F11 toggles full
    // screen. True when the event was one of them.
    bool HandleDesktopKey(const SDL_Event& event);
    void SyncScreenSize();
    void PresentIfChanged();

    Runtime& m_runtime;
    std::unique_ptr<Renderer> m_renderer;
    UiSystem m_ui;
    int m_hooks[3] = {0, 0, 0};
    Display* m_previous = nullptr;
    bool m_vsync = false;
    std::string m_placementKey;
    uint64_t m_presentedLook = 0;
    bool m_forceRedraw = true;
    int64_t m_presents = 0;
    std::string m_title;
};

}  // namespace Engine
