#include "engine/TouchScriptCommands.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "engine/Display.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Runtime.h"
#include "engine/ScriptDriver.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiScriptCommands.h"

namespace Engine {

namespace {

// A finger gesture of `touch` or `swipe` in progress: the frame it is at and where it started.
struct FingerGesture {
    int Step = 0;
    Vec2 At;
};

// The centre, in screen pixels, of a shown object of that name or path whose centre is on the
// screen, laid out as it is now (a list's rows out of view keep old places and are passed over).
// Whatever the UI has on top there gets the finger, as a real one would.
ScriptDriver::Result GestureStart(const ScriptDriver::Command& c, Runtime& rt, Vec2& at) {
    Display* display = Display::Current();
    if (!display)
        return ScriptDriver::Result::Failed(c.Name + ": no display to touch");
    display->Ui().UpdateLayout();
    int64_t pass = -1;
    for (size_t i = 0; i < rt.RootCount(); ++i)
        if (auto* rect = rt.Root(i)->GetComponent<RectTransform>())
            pass = std::max(pass, rect->PlacedInPass());
    const RectF screen{0, 0, static_cast<float>(rt.ScreenWidth()),
                       static_cast<float>(rt.ScreenHeight())};
    bool shown = false, onScreen = false;
    std::vector<const GameObject*> stack;
    for (size_t i = rt.RootCount(); i-- > 0;)
        stack.push_back(rt.Root(i));
    while (!stack.empty()) {
        const GameObject* o = stack.back();
        stack.pop_back();
        if (!o->ActiveSelf() || o->IsDestroyed())
            continue;
        auto* rect = o->GetComponent<RectTransform>();
        if (rect && rect->PlacedInPass() == pass && UiScriptCommands::Matches(*o, c.Args[0])) {
            const Vec2 centre = rect->ScreenBounds().Center();
            if (screen.Contains(centre)) {
                // The first one a finger would reach there (a list's row, not one clipped under
                // the heading); otherwise the first on the screen, covered or not.
                const GameObject* hit = display->Ui().HitTest(centre);
                while (hit && hit != o)
                    hit = hit->Parent();
                if (hit || !onScreen)
                    at = centre;
                if (hit)
                    return ScriptDriver::Result::Ok();
                onScreen = true;
            }
            shown = true;
        }
        for (size_t i = o->ChildCount(); i-- > 0;)
            stack.push_back(o->Child(i));
    }
    if (onScreen)
        return ScriptDriver::Result::Ok();
    return ScriptDriver::Result::Failed(
        c.Name + ": " +
        (shown ? "every '" + c.Args[0] + "' shown is off the screen"
               : "nothing named '" + c.Args[0] + "' is shown (names and paths a/b/c match)"));
}

void QueueFinger(Runtime& rt, Input::PointerEventType type, Vec2 at) {
    rt.GetInput().QueuePointer({type, at.X, at.Y, PointerKind::Touch});
}

// A finger down on the centre of NAME in one frame and up in the next.
ScriptDriver::Result Touch(const ScriptDriver::Command& c, Runtime& rt, bool first) {
    auto& g = rt.Get<FingerGesture>();
    if (first) {
        if (auto r = GestureStart(c, rt, g.At); r.State == ScriptDriver::Status::Fail)
            return r;
        g.Step = 0;
    }
    switch (g.Step++) {
        case 0:
            QueueFinger(rt, Input::PointerEventType::Press, g.At);
            return ScriptDriver::Result::Later();
        case 1:
            QueueFinger(rt, Input::PointerEventType::Release, g.At);
            return ScriptDriver::Result::Later();
        default:
            return ScriptDriver::Result::Ok();
    }
}

// A finger down on the centre of NAME, PIXELS upwards (the content follows it down the page)
// over FRAMES frames, and up: a quick one carries on as a fling.
ScriptDriver::Result Swipe(const ScriptDriver::Command& c, Runtime& rt, bool first) {
    float pixels = 0;
    int frames = 5;
    const std::string& p = c.Args[1];
    auto r = std::from_chars(p.data(), p.data() + p.size(), pixels);
    if (r.ec != std::errc() || r.ptr != p.data() + p.size() || !std::isfinite(pixels))
        return ScriptDriver::Result::Failed("swipe: '" + p + "' is not a number of pixels");
    if (c.Args.size() > 2) {
        const std::string& f = c.Args[2];
        auto fr = std::from_chars(f.data(), f.data() + f.size(), frames);
        if (fr.ec != std::errc() || fr.ptr != f.data() + f.size() || frames < 1)
            return ScriptDriver::Result::Failed("swipe: '" + f + "' is not a frame count");
    }
    auto& g = rt.Get<FingerGesture>();
    if (first) {
        if (auto s = GestureStart(c, rt, g.At); s.State == ScriptDriver::Status::Fail)
            return s;
        g.Step = 0;
    }
    const int step = g.Step++;
    auto along = [&](int i) {
        return Vec2{g.At.X, g.At.Y - pixels * static_cast<float>(i) / static_cast<float>(frames)};
    };
    if (step == 0)
        QueueFinger(rt, Input::PointerEventType::Press, g.At);
    else if (step <= frames)
        QueueFinger(rt, Input::PointerEventType::Move, along(step));
    else if (step == frames + 1)
        QueueFinger(rt, Input::PointerEventType::Release, along(frames));
    else
        return ScriptDriver::Result::Ok();
    return ScriptDriver::Result::Later();
}

}  // namespace

void TouchScriptCommands::Register() {
    ScriptDriver::Register("touch", {1, 1, Touch});
    ScriptDriver::Register("swipe", {2, 3, Swipe});
}

}  // namespace Engine
