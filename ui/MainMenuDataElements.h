#pragma once

namespace Engine {
class Dropdown;
}

namespace GW {

// The elements of one layout of the main menu; each may be left empty and is then skipped.
struct MainMenuDataElements {
    // The language choice; each option's text is a language code.
    Engine::Dropdown* m_languagesDropDown = nullptr;
};

}  // namespace GW
