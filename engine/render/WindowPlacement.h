#pragma once

#include <optional>
#include <string>
#include <vector>

namespace Engine {

// A window (its frame's outer corner and its client size), or a display's usable area, in window
// units (y down).
struct WindowRect {
    int X = 0, Y = 0, W = 0, H = 0;
    friend bool operator==(const WindowRect&, const WindowRect&) = default;
};

// Where the app's window opens. Plain functions of the displays' usable areas (the first is the
// primary display), so that they are tested as tables without a display.
class WindowPlacement {
public:
    static constexpr int MIN_WIDTH = 320, MIN_HEIGHT = 480;
    // Share of the display's usable height (and width) that the first window takes at most.
    static constexpr double FIRST_WINDOW_SHARE = 0.9;

    // The first window on a display: portrait 9:16, at most 90 % of the usable height and width,
    // centred on the usable area; never below the minimum size.
    static WindowRect FirstWindow(const WindowRect& usable);

    // The window to open: the stored size and place when the place still lies on one of the
    // displays (at least 48 units of it each way; a size larger than that display shrinks to it,
    // one below the minimum grows to it); a place off every display is dropped and the stored
    // size is centred on the primary display; nothing stored gives the first window.
    static WindowRect Choose(const std::optional<WindowRect>& stored,
                             const std::vector<WindowRect>& usableAreas);

    // The stored form: {"x":..,"y":..,"width":..,"height":..}. Damaged text reads as nothing.
    static std::string Format(const WindowRect& rect);
    static std::optional<WindowRect> Parse(const std::string& text);
};

}  // namespace Engine
