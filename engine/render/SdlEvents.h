#pragma once

#include <SDL.h>

namespace Engine {

class Input;

// Turns one SDL event into the app's input: mouse and touch alike become the pointer (in drawing
// pixels), Escape and the system back button the back key. `pixelsPerWindowUnit` converts
// mouse positions on high-density displays; touch positions are scaled by the drawing size.
// Returns whether the event was consumed.
bool ProcessSdlEvent(const SDL_Event& event, Input& input, float pixelsPerWindowUnit, int pixelWidth,
                     int pixelHeight);

}  // namespace Engine
