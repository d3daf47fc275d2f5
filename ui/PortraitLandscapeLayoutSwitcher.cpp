#include "ui/PortraitLandscapeLayoutSwitcher.h"

#include "engine/Display.h"
#include "engine/GameObject.h"
#include "engine/Runtime.h"
#include "engine/ui/ListView.h"
#include "engine/ui/PointerHandler.h"
#include "engine/ui/UiSystem.h"

namespace GW {

namespace {
// Writes the flag only when it has to change: a steady orientation must not re-run the enable
// and disable steps of everything below the roots.
void SetActiveIfChanged(Engine::GameObject* root, bool active) {
    if (root && root->ActiveSelf() != active)
        root->SetActive(active);
}

bool IsWithin(const Engine::GameObject* object, const Engine::GameObject* root) {
    for (; object; object = object->Parent())
        if (object == root)
            return true;
    return false;
}

// The first control named `name` below root, in hierarchy order.
Engine::PointerHandler* ControlNamed(Engine::GameObject* root, const std::string& name) {
    if (root->Name() == name)
        for (auto& c : root->Components())
            if (auto* h = dynamic_cast<Engine::PointerHandler*>(c.get()); h && h->IsFocusable())
                return h;
    for (size_t i = 0; i < root->ChildCount(); ++i)
        if (auto* h = ControlNamed(root->Child(i), name))
            return h;
    return nullptr;
}

// The control in `shown` that stands for `name` of the other layout: the same name, else the name
// with the layout's own word swapped ("LanguagesPortrait" for "LanguagesLandscape").
Engine::PointerHandler* Counterpart(Engine::GameObject* shown, const std::string& name,
                                    bool landscape) {
    if (auto* same = ControlNamed(shown, name))
        return same;
    const std::string from = landscape ? "Portrait" : "Landscape",
                      to = landscape ? "Landscape" : "Portrait";
    size_t at = name.find(from);
    return at == std::string::npos
               ? nullptr
               : ControlNamed(shown, name.substr(0, at) + to + name.substr(at + from.size()));
}

Engine::GameObject* ObjectNamed(Engine::GameObject* root, const std::string& name) {
    if (root->Name() == name)
        return root;
    for (size_t i = 0; i < root->ChildCount(); ++i)
        if (auto* o = ObjectNamed(root->Child(i), name))
            return o;
    return nullptr;
}

// A list's row stands for its item: the same item of the list of the same name in `shown`.
bool MoveFocusToSameItem(Engine::GameObject* shown, const Engine::Component* focused) {
    for (const Engine::GameObject* o = focused->Owner(); o; o = o->Parent())
        if (auto* list = o->GetComponent<Engine::ListView>()) {
            size_t item = list->ItemAt(focused->Owner());
            Engine::GameObject* same = ObjectNamed(shown, list->Owner()->Name());
            auto* other = same ? same->GetComponent<Engine::ListView>() : nullptr;
            if (item == Engine::ListView::NONE || !other)
                return false;
            Engine::Display::Current()->Ui().MoveFocusToItem(*other, item);
            return true;
        }
    return false;
}

// The focused control when it lies in this layout root.
const Engine::Component* FocusedIn(Engine::GameObject* root) {
    auto* display = Engine::Display::Current();
    auto* focused =
        display ? dynamic_cast<const Engine::Component*>(display->Ui().Focused()) : nullptr;
    return focused && root && IsWithin(focused->Owner(), root) ? focused : nullptr;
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
        Engine::GameObject* shown = landscape ? m_landscapeModeUI : m_portraitModeUI;
        Engine::GameObject* hidden = landscape ? m_portraitModeUI : m_landscapeModeUI;
        const Engine::Component* focused =
            shown && !shown->ActiveSelf() ? FocusedIn(hidden) : nullptr;
        SetActiveIfChanged(m_portraitModeUI, !landscape);
        SetActiveIfChanged(m_landscapeModeUI, landscape);
        // The keyboard focus follows the turn: the control of the same name in the layout now
        // shown (looked up once it is active, when its controls can take the focus).
        if (focused && !MoveFocusToSameItem(shown, focused))
            if (auto* counterpart = Counterpart(shown, focused->Owner()->Name(), landscape))
                Engine::Display::Current()->Ui().MoveFocusTo(counterpart);
        co_await Engine::WaitSeconds{m_checkDelay};
    }
}

}  // namespace GW
