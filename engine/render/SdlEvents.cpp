#include "engine/render/SdlEvents.h"

#include "engine/Input.h"

namespace Engine {

namespace {
bool MapKey(const SDL_Keysym& key, Key& out) {
    switch (key.sym) {
        case SDLK_ESCAPE:
        case SDLK_AC_BACK:
            out = Key::Back;
            return true;
        // Ctrl+W closes what is open, as it closes a tab or a document elsewhere.
        case SDLK_w:
            if (!(key.mod & KMOD_CTRL))
                return false;
            out = Key::Back;
            return true;
        case SDLK_UP:
            out = Key::Up;
            return true;
        case SDLK_DOWN:
            out = Key::Down;
            return true;
        case SDLK_PAGEUP:
            out = Key::PageUp;
            return true;
        case SDLK_PAGEDOWN:
            out = Key::PageDown;
            return true;
        case SDLK_HOME:
            out = Key::Home;
            return true;
        case SDLK_END:
            out = Key::End;
            return true;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            out = Key::Enter;
            return true;
        case SDLK_SPACE:
            out = Key::Space;
            return true;
        case SDLK_TAB:
            out = (key.mod & KMOD_SHIFT) ? Key::BackTab : Key::Tab;
            return true;
        // The reading size, as browsers and readers set it: Ctrl with plus (or "=", the plus
        // key's own face on US layouts), minus and 0, on the main keys or the keypad.
        case SDLK_PLUS:
        case SDLK_EQUALS:
        case SDLK_KP_PLUS:
            if (!(key.mod & KMOD_CTRL))
                return false;
            out = Key::TextLarger;
            return true;
        case SDLK_MINUS:
        case SDLK_KP_MINUS:
            if (!(key.mod & KMOD_CTRL))
                return false;
            out = Key::TextSmaller;
            return true;
        case SDLK_0:
        case SDLK_KP_0:
            if (!(key.mod & KMOD_CTRL))
                return false;
            out = Key::TextReset;
            return true;
        default:
            return false;
    }
}
}  // namespace

bool ProcessSdlEvent(const SDL_Event& e, Input& input, float density, int pixelWidth,
                     int pixelHeight) {
    switch (e.type) {
        case SDL_MOUSEMOTION:
            // SDL's mouse copy of a touch: the finger events drive the pointer already.
            if (e.motion.which == SDL_TOUCH_MOUSEID)
                return true;
            input.PointerMove(static_cast<float>(e.motion.x) * density,
                              static_cast<float>(e.motion.y) * density);
            return true;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (e.button.which == SDL_TOUCH_MOUSEID)
                return true;
            if (e.button.button != SDL_BUTTON_LEFT)
                return false;
            float x = static_cast<float>(e.button.x) * density,
                  y = static_cast<float>(e.button.y) * density;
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
            using Phase = Input::FingerPhase;
            const Phase phase = e.type == SDL_FINGERDOWN ? Phase::Down
                                : e.type == SDL_FINGERUP ? Phase::Up
                                                         : Phase::Motion;
            if (!input.AcceptFinger(e.tfinger.fingerId, phase))
                return true;
            // Finger positions are fractions of the window, whatever its density.
            float x = e.tfinger.x * static_cast<float>(pixelWidth),
                  y = e.tfinger.y * static_cast<float>(pixelHeight);
            if (phase == Phase::Down)
                input.PointerPress(x, y, PointerKind::Touch);
            else if (phase == Phase::Up)
                input.PointerRelease(x, y, PointerKind::Touch);
            else
                input.PointerMove(x, y, PointerKind::Touch);
            return true;
        }
        case SDL_WINDOWEVENT:
            if (e.window.event != SDL_WINDOWEVENT_LEAVE)
                return false;
            input.PointerLeave();
            return true;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            Key k;
            if (!MapKey(e.key.keysym, k))
                return false;
            const bool down = e.type == SDL_KEYDOWN;
            // Escape counts when it is let go, as a phone's back button does. Ctrl+W counts when
            // pressed, once: a quick chord often lets go of Ctrl before W, and the W that comes up
            // then is a plain W. The other keys count when pressed, and again while held, so a
            // held arrow keeps scrolling.
            bool counts = down;
            if (k == Key::Back)
                counts = e.key.keysym.sym == SDLK_w ? down && !e.key.repeat : !down;
            if (counts)
                input.PressKey(k);
            return true;
        }
        default:
            return false;
    }
}

}  // namespace Engine
