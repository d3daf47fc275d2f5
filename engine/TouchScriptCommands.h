#pragma once

namespace Engine {

// Script commands that put a finger on the screen, through the pointer as a touch screen does:
// "touch NAME" (down on the centre of the shown object, up in the next frame) and
// "swipe NAME PIXELS [FRAMES]" (down there, PIXELS upwards over FRAMES frames, up). Unlike "tap",
// which clicks the named button itself, whatever the UI has on top at that point gets the finger.
struct TouchScriptCommands {
    static void Register();
};

}  // namespace Engine
