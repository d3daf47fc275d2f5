#pragma once

#include <set>

namespace Engine {

enum class Key { Back, Up, Down, PageUp, PageDown, Home, End, Enter, Space };

// The app's input for one frame: what the platform layer (SDL events, the script driver) fed in
// before the frame's updates. Per-frame flags are cleared when the next frame begins.
class Input {
public:
    void BeginFrame();

    void PressKey(Key key) { m_keysDown.insert(key); }
    // Pressed when the next frame begins (scripted input arrives between frames).
    void QueueKey(Key key) { m_queuedKeys.insert(key); }
    bool GetKeyDown(Key key) const { return m_keysDown.count(key) != 0; }
    // The back key: Escape on the desktop, the system back button on a phone.
    bool GetBackKeyDown() const { return GetKeyDown(Key::Back); }

    // Pointer (mouse or touch) in screen pixels, y down.
    void PointerMove(float x, float y) { m_x = x, m_y = y; }
    void PointerPress(float x, float y);
    void PointerRelease(float x, float y);
    void Wheel(float dy) { m_wheel += dy; }

    float PointerX() const { return m_x; }
    float PointerY() const { return m_y; }
    bool PointerHeld() const { return m_held; }
    bool PointerPressedThisFrame() const { return m_pressed; }
    bool PointerReleasedThisFrame() const { return m_released; }
    float WheelDelta() const { return m_wheel; }

private:
    std::set<Key> m_keysDown;
    std::set<Key> m_queuedKeys;
    float m_x = 0, m_y = 0, m_wheel = 0;
    bool m_held = false, m_pressed = false, m_released = false;
};

}  // namespace Engine
