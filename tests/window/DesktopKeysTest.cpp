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

// The X server's own record of the window's names, as a window manager and xdotool read them:
// WM_NAME in a type of the standard (STRING, else COMPOUND_TEXT), _NET_WM_NAME as UTF8_STRING
// with the exact text, before and after the title changes, for titles in and beyond Latin-1.
struct TitleRow {
    const char* name;
    const char* title;
    const char* wmNameType;
};
class WindowTitle : public DesktopKeysTest, public testing::WithParamInterface<TitleRow> {
protected:
    // A property as xprop decodes it in a UTF-8 locale.
    std::string Prop(const std::string& window, const char* property) {
        auto out = GW::Test::RunProcess(
            {"env", "LC_ALL=C.UTF-8", "xprop", "-display", m_x.Display(), "-id", window, property});
        EXPECT_EQ(out.Status, 0) << out.Output;
        return out.Output;
    }
    std::string WindowId() {
        auto tree = GW::Test::RunProcess({"xwininfo", "-display", m_x.Display(), "-root", "-tree"});
        EXPECT_EQ(tree.Status, 0) << tree.Output;
        size_t at = tree.Output.find("(\"window_tests\"");
        if (at == std::string::npos) {
            ADD_FAILURE() << tree.Output;
            return {};
        }
        size_t id = tree.Output.rfind("0x", at);
        return tree.Output.substr(id, tree.Output.find(' ', id) - id);
    }
    // The windows whose name holds the text, as xdotool finds them.
    std::string Search(const char* text) {
        return GW::Test::RunProcess({"xdotool", "search", "--name", text}).Output;
    }
};

TEST_P(WindowTitle, BothNamePropertiesHaveStandardTypesAndTheText) {
    const TitleRow& row = GetParam();
    EXPECT_EQ(m_display->Title(), "Gloamwick");
    std::string window = WindowId();
    ASSERT_FALSE(window.empty());
    EXPECT_EQ(Prop(window, "WM_NAME"), "WM_NAME(STRING) = \"Gloamwick\"\n");
    m_display->SetTitle(row.title);
    m_world->Frame();
    EXPECT_EQ(Prop(window, "_NET_WM_NAME"),
              std::string("_NET_WM_NAME(UTF8_STRING) = \"") + row.title + "\"\n");
    EXPECT_EQ(Prop(window, "WM_NAME"),
              std::string("WM_NAME(") + row.wmNameType + ") = \"" + row.title + "\"\n");
    if (std::system("command -v xdotool >/dev/null 2>&1") == 0) {
        EXPECT_NE(Search("Gloamwick").find(std::to_string(std::stoul(window, nullptr, 16))),
                  std::string::npos);
    }
    // Back to a plain title: the types follow.
    m_display->SetTitle("Gloamwick");
    m_world->Frame();
    EXPECT_EQ(Prop(window, "WM_NAME"), "WM_NAME(STRING) = \"Gloamwick\"\n");
    EXPECT_EQ(Prop(window, "_NET_WM_NAME"), "_NET_WM_NAME(UTF8_STRING) = \"Gloamwick\"\n");
}

INSTANTIATE_TEST_SUITE_P(
    Titles, WindowTitle,
    testing::Values(TitleRow{"Ascii", "The Noon Carillon - Gloamwick", "STRING"},
                    TitleRow{"Latin1", "Le Caf\u00e9 Noir - Gloamwick", "STRING"},
                    TitleRow{"EmDash", "The Noon Carillon \u2014 Gloamwick", "COMPOUND_TEXT"},
                    TitleRow{"Japanese", "\u6b63\u5348\u306e\u9418 \u2014 Gloamwick",
                             "COMPOUND_TEXT"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
