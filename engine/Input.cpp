#include "engine/Input.h"

namespace Engine {

void Input::BeginFrame() {
    m_keysDown.clear();
    m_keysDown.swap(m_queuedKeys);
    m_pressed = m_released = false;
    m_wheel = 0;
}

void Input::PointerPress(float x, float y) {
    PointerMove(x, y);
    m_held = true;
    m_pressed = true;
}

void Input::PointerRelease(float x, float y) {
    PointerMove(x, y);
    m_held = false;
    m_released = true;
}

}  // namespace Engine
