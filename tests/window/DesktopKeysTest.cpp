// The keys a desktop reader reaches for, in a real window under this test's own Xvfb: Ctrl+Q
// quits, Ctrl+W goes back as Escape does, F11 toggles full screen; and the title bar shows the
// title the app sets. The key events go through SDL's own queue, as the X server's would.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "engine/Display.h"
#include "engine/Input.h"
#include "engine/Runtime.h"
#include "support/Process.h"
#include "support/TestSupport.h"
#include "testkit/Xvfb.h"
#include "window/WindowTest.h"

namespace {

class DesktopKeysTest : public GW::Test::WindowTest {
protected:
    void SetUp() override {
        OpenWindow(540, 960);
        if (!Opened())
            return;
        m_world->Frame();
    }

    // One key event into SDL's queue, then the frame that reads it.
    void Key(Uint32 type, SDL_Keycode sym, Uint16 mod = KMOD_NONE, Uint8 repeat = 0) {
        SDL_Event e{};
        e.type = type;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.repeat = repeat;
        e.key.keysym.sym = sym;
        e.key.keysym.mod = mod;
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
        m_world->Frame();
    }
    void Press(SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
        Key(SDL_KEYDOWN, sym, mod);
        Key(SDL_KEYUP, sym, mod);
    }
    bool BackThisFrame() { return m_world->Runtime().GetInput().GetBackKeyDown(); }
};

TEST_F(DesktopKeysTest, CtrlQQuitsAndAPlainQDoesNot) {
    Press(SDLK_q);
    EXPECT_FALSE(m_world->Runtime().QuitRequested());
    Key(SDL_KEYDOWN, SDLK_q, KMOD_LCTRL);
    EXPECT_TRUE(m_world->Runtime().QuitRequested());
    EXPECT_EQ(m_world->Runtime().ExitCode(), 0);
}

// Escape goes back when let go; Ctrl+W when pressed, once however long it is held, and whatever
// comes up first: a quick chord lets go of Ctrl before W, so that W comes up plain.
TEST_F(DesktopKeysTest, CtrlWGoesBackWhenPressedAndEscapeWhenLetGo) {
    Key(SDL_KEYDOWN, SDLK_w, KMOD_LCTRL);
    EXPECT_TRUE(BackThisFrame());
    Key(SDL_KEYDOWN, SDLK_w, KMOD_LCTRL, 1);
    EXPECT_FALSE(BackThisFrame()) << "a held Ctrl+W goes back once";
    Key(SDL_KEYUP, SDLK_w, KMOD_LCTRL);
    EXPECT_FALSE(BackThisFrame());
    Key(SDL_KEYDOWN, SDLK_w);
    EXPECT_FALSE(BackThisFrame()) << "a plain W is no back key";
    Key(SDL_KEYDOWN, SDLK_ESCAPE);
    EXPECT_FALSE(BackThisFrame());
    Key(SDL_KEYUP, SDLK_ESCAPE);
    EXPECT_TRUE(BackThisFrame());
}

// A chord as xdotool types it: all four events within one frame, Ctrl let go before or after W.
// Each chord goes back exactly once, as Ctrl+Q quits on the first.
TEST_F(DesktopKeysTest, AQuickCtrlWChordGoesBackOnceEitherWayItIsLetGo) {
    auto push = [](Uint32 type, SDL_Keycode sym, Uint16 mod) {
        SDL_Event e{};
        e.type = type;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = sym;
        e.key.keysym.mod = mod;
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    };
    for (bool ctrlFirst : {true, false}) {
        SCOPED_TRACE(ctrlFirst ? "Ctrl let go first" : "W let go first");
        for (int i = 0; i < 5; ++i) {
            push(SDL_KEYDOWN, SDLK_LCTRL, KMOD_LCTRL);
            push(SDL_KEYDOWN, SDLK_w, KMOD_LCTRL);
            if (ctrlFirst) {
                push(SDL_KEYUP, SDLK_LCTRL, KMOD_NONE);
                push(SDL_KEYUP, SDLK_w, KMOD_NONE);
            } else {
                push(SDL_KEYUP, SDLK_w, KMOD_LCTRL);
                push(SDL_KEYUP, SDLK_LCTRL, KMOD_NONE);
            }
            m_world->Frame();
            EXPECT_EQ(m_world->Runtime().GetInput().KeyPresses(Engine::Key::Back), 1);
        }
    }
}

TEST_F(DesktopKeysTest, F11TogglesFullScreenOncePerPress) {
    auto& renderer = m_display->GetRenderer();
    ASSERT_FALSE(renderer.IsFullscreen());
    Key(SDL_KEYDOWN, SDLK_F11);
    EXPECT_TRUE(renderer.IsFullscreen());
    // Held down, the key repeats; the window stays full screen.
    Key(SDL_KEYDOWN, SDLK_F11, KMOD_NONE, 1);
    EXPECT_TRUE(renderer.IsFullscreen());
    Key(SDL_KEYUP, SDLK_F11);
    Press(SDLK_F11);
    EXPECT_FALSE(renderer.IsFullscreen());
}

TEST_F(DesktopKeysTest, TheTitleBarShowsTheTitle) {
    EXPECT_EQ(m_display->Title(), "Gloamwick");
    m_display->SetTitle("The Noon Carillon — Gloamwick");
    m_world->Frame();
    // The X server's own record of the window's name, as a window manager reads it.
    auto tree = GW::Test::RunProcess({"xwininfo", "-display", m_x.Display(), "-root", "-tree"});
    ASSERT_EQ(tree.Status, 0) << tree.Output;
    size_t at = tree.Output.find("(\"window_tests\"");
    ASSERT_NE(at, std::string::npos) << tree.Output;
    size_t id = tree.Output.rfind("0x", at);
    std::string window = tree.Output.substr(id, tree.Output.find(' ', id) - id);
    auto name =
        GW::Test::RunProcess({"xprop", "-display", m_x.Display(), "-id", window, "_NET_WM_NAME"});
    ASSERT_EQ(name.Status, 0) << name.Output;
    EXPECT_NE(name.Output.find("\"The Noon Carillon — Gloamwick\""), std::string::npos)
        << name.Output;
}

}  // namespace
