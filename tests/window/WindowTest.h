#pragma once

// A test world that draws into a real window on this test's own Xvfb.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "engine/Display.h"
#include "support/TestSupport.h"
#include "testkit/Xvfb.h"

namespace GW::Test {

class WindowTest : public ::testing::Test {
protected:
    // Starts Xvfb (the test is skipped where it is missing) and opens a window on it; a width or
    // height of 0 leaves the size to the display. Callers return when the test failed or skipped.
    void OpenWindow(int screenWidth, int screenHeight, int width = 0, int height = 0) {
        if (!Xvfb::Installed())
            GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
        std::string error;
        ASSERT_TRUE(m_x.Start(m_dir.Path(), error)) << error;
        ::setenv("DISPLAY", m_x.Display().c_str(), 1);
        ::setenv("SDL_VIDEODRIVER", "x11", 1);
        m_world = std::make_unique<World>();
        m_world->Runtime().SetScreenSize(screenWidth, screenHeight);
        Engine::Display::Options options;
        options.Kind = Engine::Display::Mode::Window;
        if (width > 0 && height > 0) {
            options.Width = width;
            options.Height = height;
        }
        m_display = Engine::Display::Create(m_world->Runtime(), options, error);
        ASSERT_TRUE(m_display) << error;
    }
    bool Opened() const { return m_display && !IsSkipped() && !HasFatalFailure(); }

    void TearDown() override {
        m_display.reset();
        m_world.reset();
    }

    TempDir m_dir;
    Xvfb m_x;
    std::unique_ptr<World> m_world;
    std::unique_ptr<Engine::Display> m_display;
};

}  // namespace GW::Test
