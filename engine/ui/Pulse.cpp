/*
 * Fades a graphic along a cosine by scaling the opacity read once in Awake, so repeated fades do
 * not add up.
 */
#include "engine/ui/Pulse.h"

#include <cmath>

#include "engine/GameObject.h"
#include "engine/Runtime.h"
#include "engine/ui/Graphic.h"

namespace Engine {

void Pulse::Awake() {
    if (!Target)
        Target = GetComponent<Graphic>();
    if (Target)
        m_alpha = Target->GetColor().A;
}

void Pulse::SetRunning(bool on) {
    if (on == m_running)
        return;
    m_running = on;
    m_phase = 0;
    Show(1);
}

void Pulse::Update() {
    if (!m_running || !Target || Period <= 0)
        return;
    Runtime* rt = &GetRuntime();
    // Keeps the leftover of each period, so the rhythm does not drift with the frame rate.
    m_phase = std::fmod(m_phase + static_cast<float>(rt->DeltaTime()) / Period, 1.f);
    // Phase 0 gives 1 and phase 0.5 gives 0; with Low 0.5, an own alpha of 200 falls to 100 there.
    float wave = 0.5f + 0.5f * std::cos(6.2831853f * m_phase);
    Show(Low + (1 - Low) * wave);
}

void Pulse::OnDisable() {
    Show(1);
}

void Pulse::Show(float fraction) {
    if (!Target)
        return;
    // Colour is read afresh, so changes to it survive; changes to alpha are overwritten.
    Color c = Target->GetColor();
    c.A = static_cast<uint8_t>(std::lround(m_alpha * fraction));
    Target->SetColor(c);
}

}  // namespace Engine
