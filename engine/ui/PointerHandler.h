#pragma once

namespace Engine {

// A control that reacts to the pointer; the UI system routes the pointer to the top-most one.
class PointerHandler {
public:
    virtual ~PointerHandler() = default;
    virtual bool IsInteractable() const = 0;
    virtual void SetHovered(bool) {}
    virtual void SetPressed(bool) {}
    // Pressed and released over the same control.
    virtual void OnPointerClick() = 0;
};

}  // namespace Engine
