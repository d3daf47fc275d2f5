#pragma once

#include <cstdint>

#include "engine/Component.h"

namespace Engine {

class Graphic;

// A sign of life while something is awaited: fades a graphic's opacity down and back up once
// every Period seconds, stepped by the frame's time, for as long as it runs. Stopped, the graphic
// shows its own opacity again.
class Pulse final : public Cloneable<Pulse> {
public:
    // The graphic that pulses; the object's own when left empty.
    Graphic* Target = nullptr;
    float Period = 1.8f;
    // The opacity at the bottom of a pulse, as a fraction of the graphic's own.
    float Low = 0.5f;

    bool IsRunning() const { return m_running; }
    void SetRunning(bool on);
    // Where in a pulse it is: 0 at full opacity, 0.5 at the bottom.
    float Phase() const { return m_phase; }

    void OnCloned(const CloneMap& map) override { map.Remap(Target); }

protected:
    void Awake() override;
    void Update() override;
    void OnDisable() override;

private:
    void Show(float fraction);

    bool m_running = true;
    float m_phase = 0;
    uint8_t m_alpha = 255;  // the graphic's own opacity
};

}  // namespace Engine
