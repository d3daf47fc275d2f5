#include "ui/PortraitLandscapeLayoutSwitcher.h"

#include "engine/GameObject.h"
#include "engine/Runtime.h"

namespace GW {

namespace {
// Writes the flag only when it has to change: a steady orientation must not re-run the enable
// and disable steps of everything below the roots.
void SetActiveIfChanged(Engine::GameObject* root, bool active) {
    if (root && root->ActiveSelf() != active)
        root->SetActive(active);
}
}  // namespace

void PortraitLandscapeLayoutSwitcher::Start() {
    StartRoutine(CheckForModeChange());
}

Engine::Routine PortraitLandscapeLayoutSwitcher::CheckForModeChange() {
    for (;;) {
        // A square screen counts as portrait.
        const Engine::Runtime& rt = GetRuntime();
        bool landscape = rt.ScreenWidth() > rt.ScreenHeight();
        SetActiveIfChanged(m_portraitModeUI, !landscape);
        SetActiveIfChanged(m_landscapeModeUI, landscape);
        co_await Engine::WaitSeconds{m_checkDelay};
    }
}

}  // namespace GW
