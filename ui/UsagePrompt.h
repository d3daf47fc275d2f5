#pragma once

#include <vector>

#include "engine/Component.h"

namespace Engine {
class GameObject;
class Runtime;
}  // namespace Engine

namespace GW {

// The first start's question whether usage events may be shared: a card in each layout of the
// main menu, in the place of the emblem, with the switch and "OK". It never covers a control, so
// the menu works as before while it shows. Once the player has answered (here, or with the
// switch of the About panel) it does not come back.
class UsagePrompt : public Engine::Component {
public:
    struct Elements {
        Engine::GameObject* Card = nullptr;
        // What the card stands in for while it shows (the emblem).
        Engine::GameObject* Replaces = nullptr;
        // The switch's tick.
        Engine::GameObject* Check = nullptr;
    };
    // Set in the scene's setup, one per layout.
    std::vector<Elements> m_layouts;

    // Whether the player has made the choice: the stored setting exists.
    static bool Answered();
    // Shares usage events or stops (and empties the queue), and keeps the choice as made.
    static void Choose(Engine::Runtime& runtime, bool share);
    static bool Sharing(Engine::Runtime& runtime);

    void ToggleSharing();
    // "OK": the choice shown is the answer.
    void Confirm();
    // Shows the cards while unanswered, with the switch as it is.
    void Refresh();

protected:
    void Start() override { Refresh(); }
};

}  // namespace GW
