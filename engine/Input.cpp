/*
 * Turns queued input into the state the getters report for one frame, and picks the one finger
 * that may drive the pointer. BeginFrame clears the per-frame state, then replays queued pointer
 * events through the public pointer methods.
 */
#include "engine/Input.h"

namespace Engine {

void Input::BeginFrame() {
    // Overwrites the counts, so a PressKey made before this call is lost; one made after it adds
    // to the queued presses.
    m_keysDown = m_queuedKeys;
    m_queuedKeys.fill(0);
    m_pressed = m_released = false;
    m_wheel = 0;
    if (m_queuedPointer.empty())
        return;
    // Swapped into a kept buffer so that a frame without queued input allocates nothing.
    m_pointerScratch.clear();
    m_pointerScratch.swap(m_queuedPointer);
    // A press and release queued together leave both flags set but m_held false, at the release's
    // position.
    for (const PointerEvent& e : m_pointerScratch)
        Apply(e);
}

void Input::Apply(const PointerEvent& e) {
    switch (e.Type) {
        case PointerEventType::Move:
            PointerMove(e.X, e.Y, e.Kind);
            break;
        case PointerEventType::Press:
            PointerPress(e.X, e.Y, e.Kind);
            break;
        case PointerEventType::Release:
            PointerRelease(e.X, e.Y, e.Kind);
            break;
        case PointerEventType::Wheel:
            Wheel(e.Y);
            break;
        case PointerEventType::Leave:
            PointerLeave();
            break;
    }
}

void Input::PointerMove(float x, float y, PointerKind kind) {
    m_x = x, m_y = y;
    m_kind = kind;
    m_inside = true;
}

void Input::PointerPress(float x, float y, PointerKind kind) {
    PointerMove(x, y, kind);
    m_held = true;
    m_pressed = true;
}

void Input::PointerRelease(float x, float y, PointerKind kind) {
    PointerMove(x, y, kind);
    m_held = false;
    m_released = true;
}

bool Input::AcceptFinger(int64_t finger, FingerPhase phase) {
    if (!m_finger) {
        // A motion or a lift without its touch (it began before the window had it) starts none.
        if (phase != FingerPhase::Down)
            return false;
        m_finger = finger;
        return true;
    }
    if (*m_finger != finger)
        return false;
    // With finger 7 driving, its lift returns true and frees the slot; finger 9, already touching,
    // stays ignored until its next Down.
    if (phase == FingerPhase::Up)
        m_finger.reset();
    // A repeated Down of the driving finger is refused, so it cannot press twice.
    return phase != FingerPhase::Down;
}

}  // namespace Engine
