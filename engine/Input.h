#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace Engine {

// Tab moves the keyboard focus forwards, BackTab (Shift+Tab) backwards. TextLarger, TextSmaller
// and TextReset are the reading size keys (Ctrl with plus, minus and 0 on the desktop).
enum class Key {
    Back,
    Up,
    Down,
    PageUp,
    PageDown,
    Home,
    End,
    Enter,
    Space,
    Tab,
    BackTab,
    TextLarger,
    TextSmaller,
    TextReset
};
constexpr std::size_t KEY_COUNT = static_cast<std::size_t>(Key::TextReset) + 1;

// Where the pointer comes from: only a mouse hovers; a finger is there only while it touches.
enum class PointerKind { Mouse, Touch };

// The app's input for one frame: what the platform layer (SDL events, the script driver) fed in
// before the frame's updates. Per-frame flags are cleared when the next frame begins. Key presses
// are counted, not merely flagged: five presses (or key repeats) that arrive within one frame
// count five times.
class Input {
public:
    void BeginFrame();

    void PressKey(Key key) { ++m_keysDown[Index(key)]; }
    // Pressed when the next frame begins (scripted input arrives between frames).
    void QueueKey(Key key) { ++m_queuedKeys[Index(key)]; }
    bool GetKeyDown(Key key) const { return m_keysDown[Index(key)] != 0; }
    // How many times the key was pressed during this frame.
    int KeyPresses(Key key) const { return m_keysDown[Index(key)]; }
    // A control that used this frame's presses of the key takes them: the components that read
    // the input later in the frame no longer see it (the back key that closed a drop-down does
    // not also leave the screen).
    void TakeKey(Key key) { m_keysDown[Index(key)] = 0; }
    // The back key: Escape on the desktop, the system back button on a phone.
    bool GetBackKeyDown() const { return GetKeyDown(Key::Back); }

    // Pointer (mouse or touch) in screen pixels, y down.
    void PointerMove(float x, float y, PointerKind kind = PointerKind::Mouse);
    void PointerPress(float x, float y, PointerKind kind = PointerKind::Mouse);
    void PointerRelease(float x, float y, PointerKind kind = PointerKind::Mouse);
    // The finger that drives the pointer: the first one down, until it lifts. Fingers that touch
    // while it is down are ignored, so a second thumb on the glass neither clicks nor jumps a
    // drag. True when the event of `finger` should reach the pointer.
    enum class FingerPhase { Down, Motion, Up };
    bool AcceptFinger(int64_t finger, FingerPhase phase);
    // The mouse left the window: nothing is under it until it comes back.
    void PointerLeave() { m_inside = false; }
    void Wheel(float dy) { m_wheel += dy; }

    // Pointer input fed in when the next frame begins, in order (tests and scripts step frames
    // between the events of a drag).
    enum class PointerEventType { Move, Press, Release, Wheel, Leave };
    struct PointerEvent {
        PointerEventType Type;
        float X = 0, Y = 0;  // the wheel's notches in Y
        PointerKind Kind = PointerKind::Mouse;
    };
    void QueuePointer(PointerEvent event) { m_queuedPointer.push_back(event); }

    float PointerX() const { return m_x; }
    float PointerY() const { return m_y; }
    bool PointerHeld() const { return m_held; }
    bool PointerPressedThisFrame() const { return m_pressed; }
    bool PointerReleasedThisFrame() const { return m_released; }
    // Whether controls under the pointer should show their hover look: a mouse inside the window.
    bool CanHover() const { return m_kind == PointerKind::Mouse && m_inside; }
    float WheelDelta() const { return m_wheel; }

private:
    void Apply(const PointerEvent& event);
    static std::size_t Index(Key key) { return static_cast<std::size_t>(key); }

    std::array<int, KEY_COUNT> m_keysDown{};
    std::array<int, KEY_COUNT> m_queuedKeys{};
    std::vector<PointerEvent> m_queuedPointer, m_pointerScratch;
    float m_x = 0, m_y = 0, m_wheel = 0;
    bool m_held = false, m_pressed = false, m_released = false;
    // No hover before the mouse has moved at all.
    bool m_inside = false;
    PointerKind m_kind = PointerKind::Mouse;
    std::optional<int64_t> m_finger;
};

}  // namespace Engine
