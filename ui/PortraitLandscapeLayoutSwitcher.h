#pragma once

#include "engine/Component.h"
#include "engine/Routine.h"

namespace Engine {
class GameObject;
}

namespace GW {

// Shows the layout root that fits the screen's shape and hides the other. It polls the screen
// size instead of waiting for an orientation event, so a turn shows within one check interval.
class PortraitLandscapeLayoutSwitcher : public Engine::Component {
public:
    // Set in the scene's setup; either root may be left empty.
    float m_checkDelay = 0.5f;
    Engine::GameObject* m_portraitModeUI = nullptr;
    Engine::GameObject* m_landscapeModeUI = nullptr;

protected:
    void Start() override;

private:
    Engine::Routine CheckForModeChange();
};

}  // namespace GW
