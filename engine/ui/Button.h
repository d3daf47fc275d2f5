#pragma once

#include <functional>
#include <vector>

#include "engine/Component.h"
#include "engine/Signal.h"
#include "engine/ui/Image.h"
#include "engine/ui/PointerHandler.h"

namespace Engine {

// A clickable control: click listeners, and normal, hover, pressed and disabled looks shown on
// its target image (tinted, or with a sprite of its own for a state when one is set).
class Button final : public Cloneable<Button>, public PointerHandler {
public:
    using Listener = std::function<void()>;
    enum class State { Normal, Highlighted, Pressed, Disabled };

    int AddListener(Listener listener);
    void RemoveListener(int id);
    void RemoveAllListeners();
    size_t ListenerCount() const { return m_clicked.Count(); }
    // Runs the listeners, as a click does (the script driver's tap); nothing when not interactable.
    void Click();

    bool Interactable() const { return m_interactable; }
    void SetInteractable(bool on);
    State CurrentState() const;
    // Shows the current state's look again, after its colours or sprites were changed.
    void RefreshLook() { ApplyLook(); }

    // The image showing the look; the object's own Image when left empty.
    Image* TargetGraphic = nullptr;
    Color NormalColor{255, 255, 255, 255};
    Color HighlightedColor{235, 235, 235, 255};
    Color PressedColor{170, 170, 170, 255};
    Color DisabledColor{140, 140, 140, 170};
    Sprite HighlightedSprite, PressedSprite, DisabledSprite;

    // Tab stops at the button (when interactable).
    bool Focusable = true;

    bool IsInteractable() const override;
    bool IsFocusable() const override { return Focusable && IsInteractable(); }
    void SetHovered(bool on) override;
    void SetPressed(bool on) override;
    void OnPointerClick() override { Click(); }
    void OnCloned(const CloneMap& map) override { map.Remap(TargetGraphic); }

protected:
    void Awake() override;
    void OnDisable() override;

private:
    void ApplyLook();

    // A clone keeps the listeners under the same ids.
    Signal<> m_clicked;
    bool m_interactable = true;
    bool m_hovered = false, m_pressed = false;
};

}  // namespace Engine
