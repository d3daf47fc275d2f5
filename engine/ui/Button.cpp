/*
 * Turns pointer and interactable flags into one of four looks and passes clicks to listeners. The
 * setters store a changed flag, then ApplyLook asks CurrentState for the state and pushes a sprite
 * and a tint to the target image. Click is dropped while the button is off or inactive.
 */
#include "engine/ui/Button.h"

#include "engine/GameObject.h"

namespace Engine {

int Button::AddListener(Listener listener) {
    return static_cast<int>(m_clicked.Add(std::move(listener)));
}

void Button::RemoveListener(int id) {
    m_clicked.Disconnect(static_cast<uint64_t>(id));
}

void Button::RemoveAllListeners() {
    m_clicked.DisconnectAll();
}

void Button::Click() {
    if (!IsInteractable())
        return;
    m_clicked.Emit();
}

void Button::SetInteractable(bool on) {
    if (on == m_interactable)
        return;
    m_interactable = on;
    ApplyLook();
}

bool Button::IsInteractable() const {
    return m_interactable && IsActiveAndEnabled();
}

Button::State Button::CurrentState() const {
    // Disabled outranks pressed, and pressed outranks hovered.
    if (!m_interactable)
        return State::Disabled;
    if (m_pressed)
        return State::Pressed;
    return m_hovered ? State::Highlighted : State::Normal;
}

void Button::SetHovered(bool on) {
    if (on == m_hovered)
        return;
    m_hovered = on;
    ApplyLook();
}

void Button::SetPressed(bool on) {
    if (on == m_pressed)
        return;
    m_pressed = on;
    ApplyLook();
}

void Button::Awake() {
    if (!TargetGraphic)
        TargetGraphic = GetComponent<Image>();
    ApplyLook();
}

void Button::OnDisable() {
    // Cleared so that a hover or press does not survive until the button is enabled again.
    m_hovered = m_pressed = false;
    ApplyLook();
}

void Button::ApplyLook() {
    if (!TargetGraphic)
        return;
    State s = CurrentState();
    // Both tables are indexed by State, so their order must follow the enum.
    const Color colors[] = {NormalColor, HighlightedColor, PressedColor, DisabledColor};
    const Sprite* sprites[] = {nullptr, &HighlightedSprite, &PressedSprite, &DisabledSprite};
    const Sprite* own = sprites[static_cast<int>(s)];
    bool swap = own && !own->IsNull();
    TargetGraphic->SetOverrideSprite(swap ? *own : Sprite{});
    // A state with its own picture shows it untinted.
    TargetGraphic->SetStateTint(swap ? NormalColor : colors[static_cast<int>(s)]);
}

}  // namespace Engine
