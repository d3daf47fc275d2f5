/*
 * Ties a renderer, the UI and SDL's events to the frame of a runtime. Create chooses a windowed or
 * headless renderer, and the constructor adds two hooks: before the updates, events become input
 * that the UI processes; at the end of the frame, PresentIfChanged compares the runtime's look
 * revision with the last one presented. The pixel size flows from the renderer to the runtime
 * through SyncScreenSize. The shot command finds its display through Current, and the destructor
 * takes back the hooks and that link.
 */
#include "engine/Display.h"

#include <SDL.h>

#include "engine/Assets.h"
#include "engine/Log.h"
#include "engine/Platform.h"
#include "engine/Runtime.h"
#include "engine/ScriptDriver.h"
#include "engine/TouchScriptCommands.h"
#include "engine/render/SdlEvents.h"
#include "engine/ui/FontRegistry.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/UiScriptCommands.h"

namespace Engine {

namespace {
// The display of a runtime, reached from code that has no reference to it (screenshots).
struct CurrentDisplay {
    // Each new display saves the value it finds here in m_previous and puts itself in its place.
    Display* Value = nullptr;
};

ScriptDriver::Result Shot(const ScriptDriver::Command& c, Runtime&, bool) {
    Display* display = Display::Current();
    if (!display)
        return ScriptDriver::Result::Failed(
            "shot: no display to take a picture of (run with a window or --headless)");
    std::string error;
    if (!display->SaveScreenshot(c.Args[0], error))
        return ScriptDriver::Result::Failed("shot: " + error);
    return ScriptDriver::Result::Ok();
}

void RegisterCommands() {
    UiScriptCommands::Register();
    ScriptDriver::Register("shot", {1, 1, Shot});
    TouchScriptCommands::Register();
}

// Registered before main runs, so scripts that take shots parse before the display exists.
const bool g_registered = (RegisterCommands(), true);
}  // namespace

std::unique_ptr<Display> Display::Create(Runtime& runtime, const Options& options,
                                         std::string& error) {
    std::unique_ptr<Renderer> renderer;
    if (options.Kind == Mode::Window) {
        WindowRequest request;
        request.Title = options.Title;
        // A fixed size wins over a stored placement, which is then not even read.
        if (options.WindowSizing == Sizing::Fixed)
            request.FixedSize = {options.Width, options.Height};
        else if (!options.PlacementKey.empty())
            request.Stored =
                WindowPlacement::Parse(Platform::Store().GetString(options.PlacementKey));
        request.AppId = options.AppId;
        // An icon that cannot be loaded becomes an empty list of bytes and does not stop the
        // creation.
        if (!options.IconAsset.empty())
            request.IconSvg = Assets::LoadBytes(options.IconAsset).value_or(std::vector<uint8_t>{});
        renderer = Renderer::CreateWindowed(request, error);
    } else {
        renderer = Renderer::CreateHeadless(options.Width, options.Height, error);
    }
    if (!renderer)
        return nullptr;
    Log::Info("Display: " + renderer->Description());
    // Headless drops the key, so the destructor finds it empty and leaves the stored window
    // placement alone.
    std::string key = options.Kind == Mode::Window ? options.PlacementKey : std::string();
    // The constructor is private, so std::make_unique could not call it.
    std::unique_ptr<Display> display(new Display(runtime, std::move(renderer), std::move(key)));
    // Set directly, since the window request already carried the title; SetTitle would send it to
    // the renderer again.
    display->m_title = options.Title;
    return display;
}

void Display::SetTitle(std::string title) {
    if (title == m_title)
        return;
    m_title = std::move(title);
    m_renderer->SetTitle(m_title);
}

void Display::Raise() {
    if (m_renderer->Kind() != Renderer::Backend::Window)
        return;
    Log::Info("Window: raised for another start on the same data folder");
    m_renderer->Raise();
    // Makes the next end of frame present even if the look has not changed.
    m_forceRedraw = true;
}

bool Display::HandleDesktopKey(const SDL_Event& e) {
    if (e.type != SDL_KEYDOWN)
        return false;
    const SDL_Keysym& key = e.key.keysym;
    bool ctrl = (key.mod & KMOD_CTRL) != 0;
    if (ctrl && key.sym == SDLK_q) {
        m_runtime.RequestQuit(0);
        return true;
    }
    if (key.sym == SDLK_F11) {
        // A held key repeats: one toggle per press.
        if (!e.key.repeat)
            m_renderer->SetFullscreen(!m_renderer->IsFullscreen());
        // Repeats count as handled too, so they do not reach the app's input.
        return true;
    }
    return false;
}

Display::Display(Runtime& runtime, std::unique_ptr<Renderer> renderer, std::string placementKey)
    : m_runtime(runtime),
      m_renderer(std::move(renderer)),
      m_ui(runtime),
      m_placementKey(std::move(placementKey)) {
    auto& current = runtime.Get<CurrentDisplay>();
    m_previous = current.Value;
    current.Value = this;
    // Runs before the hooks are added, so the first frame already sees the renderer's size.
    SyncScreenSize();
    // Events are pumped first, so the UI works on the input of this same frame.
    m_hooks[0] = m_runtime.AddHook(Runtime::Phase::BeforeUpdate, [this] {
        PumpEvents();
        m_ui.ProcessInput(m_runtime.GetInput());
    });
    m_hooks[1] = m_runtime.AddHook(Runtime::Phase::EndOfFrame, [this] {
        if (m_renderer->Kind() == Renderer::Backend::Window)
            if (bool vsync = m_runtime.VSyncCount() > 0; vsync != m_vsync) {
                // The renderer is told only about a change, and before this frame is presented.
                // m_vsync starts false, so a first count of 1 switches it on.
                m_vsync = vsync;
                m_renderer->SetVSync(vsync);
            }
        PresentIfChanged();
    });
    m_runtime.Get<ScriptDriver::ResizeHandler>().Resize = [this](int w, int h) { Resize(w, h); };
}

Display::~Display() {
    // The next start opens the window where the user left it.
    if (!m_placementKey.empty())
        if (auto bounds = m_renderer->WindowBounds())
            Platform::Store().SetString(m_placementKey, WindowPlacement::Format(*bounds));
    // The hooks capture this and must not outlive it. The constructor fills two of the three
    // slots; the last keeps 0 and is skipped.
    for (int id : m_hooks)
        if (id)
            m_runtime.RemoveHook(id);
    // The resize handler captures this as well, so it is cleared before the display is gone.
    if (auto* handler = m_runtime.Find<ScriptDriver::ResizeHandler>())
        handler->Resize = nullptr;
    // Another display may have become the current one since, and then it stays so.
    if (auto* current = m_runtime.Find<CurrentDisplay>(); current && current->Value == this)
        current->Value = m_previous;
}

Display* Display::Current() {
    auto* runtime = Runtime::Current();
    auto* current = runtime ? runtime->Find<CurrentDisplay>() : nullptr;
    return current ? current->Value : nullptr;
}

void Display::SyncScreenSize() {
    int w = m_renderer->PixelWidth(), h = m_renderer->PixelHeight();
    // A size of zero is ignored, so the runtime keeps its last usable one, and an unchanged size
    // is not set again.
    if (w > 0 && h > 0 && (w != m_runtime.ScreenWidth() || h != m_runtime.ScreenHeight()))
        m_runtime.SetScreenSize(w, h);
    // Measured with the size, and again when the window moves to another display.
    m_runtime.SetScreenDensity(m_renderer->DisplayDensity());
}

void Display::Resize(int width, int height) {
    m_renderer->Resize(width, height);
    // Lets SDL gather the window system's events before the size is read. They stay queued for
    // PumpEvents to handle in the next frame.
    if (m_renderer->Kind() == Renderer::Backend::Window)
        SDL_PumpEvents();
    SyncScreenSize();
}

void Display::PumpEvents() {
    // Headless, SDL's queue is read only when something started it (tests push real events).
    if (m_renderer->Kind() != Renderer::Backend::Window && !SDL_WasInit(SDL_INIT_EVENTS))
        return;
    SDL_Event e;
    Input& input = m_runtime.GetInput();
    // Kept for the whole loop and read again after a size or display change, so later events of
    // the same batch use the new value.
    float density = m_renderer->PixelDensity();
    while (SDL_PollEvent(&e)) {
        if (e.type == SDL_QUIT) {
            m_runtime.RequestQuit(0);
            // The loop goes on after a quit request, so the rest of the queue is still read.
            continue;
        }
        if (e.type == SDL_WINDOWEVENT && (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                                          e.window.event == SDL_WINDOWEVENT_RESIZED ||
                                          e.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED)) {
            SyncScreenSize();
            density = m_renderer->PixelDensity();
            m_forceRedraw = true;
            continue;
        }
        // A phone turned: the window's new size follows as its own event, or is there already.
        if (e.type == SDL_DISPLAYEVENT && e.display.event == SDL_DISPLAYEVENT_ORIENTATION) {
            SyncScreenSize();
            m_forceRedraw = true;
            continue;
        }
        // The window system may have dropped what was shown: draw it again.
        if (e.type == SDL_WINDOWEVENT &&
            (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SHOWN ||
             e.window.event == SDL_WINDOWEVENT_RESTORED ||
             e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED))
            m_forceRedraw = true;
        // Exposed, shown, restored and focus events also pass through here; they set the flag
        // above but are not used up by it.
        if (HandleDesktopKey(e))
            continue;
        ProcessSdlEvent(e, input, density, m_renderer->PixelWidth(), m_renderer->PixelHeight());
    }
}

void Display::DrawFrame() {
    m_ui.Draw(*m_renderer, ClearColor);
}

void Display::PresentIfChanged() {
    // A frame that shows what the last one showed costs nothing: no layout, no draw, no present.
    uint64_t look = m_runtime.LookRevision();
    // m_forceRedraw starts true, so the first frame is presented whatever its revision.
    if (look == m_presentedLook && !m_forceRedraw)
        return;
    // Headless draws nothing here, yet the bookkeeping below still runs and counts the frame.
    if (m_renderer->Kind() == Renderer::Backend::Window) {
        DrawFrame();
        m_renderer->Present();
    }
    // Read again and not taken from look: if drawing itself moved the revision, the older value
    // would make the next frame present once more.
    m_presentedLook = m_runtime.LookRevision();
    m_forceRedraw = false;
    ++m_presents;
}

// Draws afresh instead of reading back the last presented frame, so it also works headless, where
// PresentIfChanged never draws. The revision and the present count stay as they are.
bool Display::SaveScreenshot(const std::filesystem::path& path, std::string& error) {
    Sprite::FinishRasters();
    m_ui.UpdateLayout();
    DrawFrame();
    if (path.has_parent_path()) {
        std::error_code ec;
        // An error here is not reported by itself; the result of the save below decides.
        std::filesystem::create_directories(path.parent_path(), ec);
    }
    return m_renderer->SaveScreenshot(path, error);
}

}  // namespace Engine
