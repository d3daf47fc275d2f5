#include "engine/render/SdlEvents.h"

#include "engine/Input.h"

namespace Engine {

namespace {
bool MapKey(SDL_Keycode key, Key& out) {
    switch (key) {
        case SDLK_ESCAPE:
        case SDLK_AC_BACK: out = Key::Back; return true;
        case SDLK_UP: out = Key::Up; return true;
        case SDLK_DOWN: out = Key::Down; return true;
        case SDLK_PAGEUP: out = Key::PageUp; return true;
        case SDLK_PAGEDOWN: out = Key::PageDown; return true;
        case SDLK_HOME: out = Key::Home; return true;
        case SDLK_END: out = Key::End; return true;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: out = Key::Enter; return true;
        case SDLK_SPACE: out = Key::Space; return true;
        default: return false;
    }
}
}  // namespace

bool ProcessSdlEvent(const SDL_Event& e, Input& input, float density, int pixelWidth, int pixelHeight) {
    switch (e.type) {
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID)
                return true;  // Touch arrives as finger events too.
            input.PointerMove(static_cast<float>(e.motion.x) * density, static_cast<float>(e.motion.y) * density);
            return true;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (e.button.which == SDL_TOUCH_MOUSEID)
                return true;
            if (e.button.button != SDL_BUTTON_LEFT)
                return false;
            float x = static_cast<float>(e.button.x) * density, y = static_cast<float>(e.button.y) * density;
            if (e.type == SDL_MOUSEBUTTONDOWN)
                input.PointerPress(x, y);
            else
                input.PointerRelease(x, y);
            return true;
        }
        case SDL_MOUSEWHEEL: {
            float dy = e.wheel.preciseY;
            if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
                dy = -dy;
            input.Wheel(dy);
            return true;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION: {
            float x = e.tfinger.x * static_cast<float>(pixelWidth), y = e.tfinger.y * static_cast<float>(pixelHeight);
            if (e.type == SDL_FINGERDOWN)
                input.PointerPress(x, y);
            else if (e.type == SDL_FINGERUP)
                input.PointerRelease(x, y);
            else
                input.PointerMove(x, y);
            return true;
        }
        case SDL_KEYDOWN: {
            Key k;
            if (e.key.repeat && e.key.keysym.sym == SDLK_ESCAPE)
                return true;
            if (!MapKey(e.key.keysym.sym, k))
                return false;
            input.PressKey(k);
            return true;
        }
        default:
            return false;
    }
}

}  // namespace Engine
