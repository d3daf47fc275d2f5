/*
 * Decides where a window opens and converts its rectangle to and from JSON text. Parse yields a
 * stored rectangle or nothing, and Choose takes that result with the displays' usable areas,
 * falling back to FirstWindow when there is no valid rectangle. No state is kept between calls.
 */
#include "engine/render/WindowPlacement.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/DataFile.h"

namespace Engine {

namespace {
// A window counts as on a display when at least this much of it (units each way) is there: enough
// to see it and drag it back.
constexpr int GRAB = 48;

// Length shared by two ranges, 0 when they are apart: 0 to 100 and 60 to 200 share 40.
int Overlap(int a0, int a1, int b0, int b1) {
    return std::max(0, std::min(a1, b1) - std::max(a0, b0));
}

// A window larger than the area sticks out equally on both sides.
WindowRect Centred(int w, int h, const WindowRect& on) {
    return {on.X + (on.W - w) / 2, on.Y + (on.H - h) / 2, w, h};
}
}  // namespace

WindowRect WindowPlacement::FirstWindow(const WindowRect& usable) {
    int h = static_cast<int>(std::floor(usable.H * FIRST_WINDOW_SHARE));
    int w = static_cast<int>(std::lround(h * 9.0 / 16.0));
    int maxW = static_cast<int>(std::floor(usable.W * FIRST_WINDOW_SHARE));
    if (w > maxW) {
        // A display narrower than 9:16: the width limits instead.
        w = maxW;
        h = static_cast<int>(std::lround(w * 16.0 / 9.0));
    }
    // The minimums are applied last, so they win over both the share and the 9:16 shape.
    return Centred(std::max(w, MIN_WIDTH), std::max(h, MIN_HEIGHT), usable);
}

WindowRect WindowPlacement::Choose(const std::optional<WindowRect>& stored,
                                   const std::vector<WindowRect>& usableAreas) {
    // The first area counts as the primary display; the fixed size stands in when the list is
    // empty.
    WindowRect primary = usableAreas.empty() ? WindowRect{0, 0, 1280, 720} : usableAreas.front();
    if (!stored || stored->W <= 0 || stored->H <= 0)
        return FirstWindow(primary);
    const WindowRect& s = *stored;
    // The display holding most of the stored window.
    const WindowRect* home = nullptr;
    long best = 0;
    for (const WindowRect& d : usableAreas) {
        int ox = Overlap(s.X, s.X + s.W, d.X, d.X + d.W),
            oy = Overlap(s.Y, s.Y + s.H, d.Y, d.Y + d.H);
        // A window under 48 units in a direction must lie fully inside in that direction. On equal
        // areas the earlier display stays.
        if (ox >= std::min(GRAB, s.W) && oy >= std::min(GRAB, s.H) &&
            static_cast<long>(ox) * oy > best) {
            best = static_cast<long>(ox) * oy;
            home = &d;
        }
    }
    const WindowRect& on = home ? *home : primary;
    int w = std::max(MIN_WIDTH, std::min(s.W, on.W)), h = std::max(MIN_HEIGHT, std::min(s.H, on.H));
    if (!home)
        return Centred(w, h, on);
    // Only the size is fitted; the stored position is kept, even if part of the window hangs off
    // the display.
    return {s.X, s.Y, w, h};
}

std::string WindowPlacement::Format(const WindowRect& r) {
    return nlohmann::json{{"x", r.X}, {"y", r.Y}, {"width", r.W}, {"height", r.H}}.dump();
}

std::optional<WindowRect> WindowPlacement::Parse(const std::string& text) {
    auto j = ParseBoundedJson(text);
    if (!j.is_object())
        return std::nullopt;
    WindowRect r;
    const std::pair<const char*, int*> fields[] = {
        {"x", &r.X}, {"y", &r.Y}, {"width", &r.W}, {"height", &r.H}};
    // All four fields must be present as integers; a value like 800.0 rejects the whole text.
    // Negative x and y pass, as displays can lie left of or above the origin.
    for (auto [name, out] : fields) {
        auto it = j.find(name);
        if (it == j.end() || !it->is_number_integer())
            return std::nullopt;
        *out = it->get<int>();
    }
    if (r.W <= 0 || r.H <= 0)
        return std::nullopt;
    return r;
}

}  // namespace Engine
