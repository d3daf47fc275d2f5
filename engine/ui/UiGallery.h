#pragma once

namespace Engine {

class Runtime;

// A sample screen with every control, in a portrait and a landscape layout: for screenshots of
// the toolkit (docs/), for the window smoke test, and as a worked example of building a screen.
class UiGallery {
public:
    // A scene builder: a canvas with both layouts; the screen's shape picks one.
    static void Build(Runtime& runtime);
};

}  // namespace Engine
