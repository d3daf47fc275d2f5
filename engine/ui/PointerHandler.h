#pragma once

namespace Engine {

// A control that reacts to the pointer; the UI system routes the pointer to the top-most one, and
// the keyboard focus moves between them.
class PointerHandler {
public:
    virtual ~PointerHandler() = default;
    virtual bool IsInteractable() const = 0;
    // Whether Tab stops here; a full-screen catcher that only closes a list does not qualify.
    virtual bool IsFocusable() const { return IsInteractable(); }
    virtual void SetHovered(bool) {}
    virtual void SetPressed(bool) {}
    // Pressed and released over the same control, or activated from the keyboard.
    virtual void OnPointerClick() = 0;
};

}  // namespace Engine
