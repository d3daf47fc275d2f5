#pragma once

namespace Engine {
class GameObject;
class Label;
class Pulse;
class RectTransform;
}  // namespace Engine

namespace GW {

// The elements of one layout of the loader screen; each may be left empty and is then skipped.
struct AppLoaderDataElements {
    // Shows the current status text.
    Engine::Label* m_infoText = nullptr;
    // Offers the store page of a newer app; hidden until the version gate shows it.
    Engine::GameObject* m_newVersionAvailableButton = nullptr;
    // Lets the player go on to the main menu with what is installed; shown after a few seconds.
    Engine::GameObject* m_continueButton = nullptr;
    // The download progress bar: the bar's object, its fill (stretched by the progress) and its
    // caption.
    Engine::GameObject* m_progress = nullptr;
    Engine::RectTransform* m_progressFill = nullptr;
    Engine::Label* m_progressText = nullptr;
    // The animation that shows the loader is waiting; it stops where the user has to act.
    Engine::Pulse* m_waitingPulse = nullptr;
};

}  // namespace GW
