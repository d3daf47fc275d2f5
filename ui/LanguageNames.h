#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/Component.h"

namespace Engine {
class Dropdown;
class Label;
}  // namespace Engine

namespace GW {

// The sixteen languages the app offers, in the order of the language lists.
const std::vector<std::string>& OfferedLanguages();
// A language's own name ("Deutsch", "ไทย"); the code itself for a code not offered.
std::string NativeLanguageName(std::string_view code);

// A language list keeps the code as each option's text (that is what the menu compares); this
// component draws the language's own name instead, on the caption and on the open list.
class LanguageNameCaptions : public Engine::Cloneable<LanguageNameCaptions> {
public:
    Engine::Dropdown* m_dropdown = nullptr;

    void OnCloned(const Engine::CloneMap& map) override {
        map.Remap(m_dropdown);
        m_listLabels.clear();
    }

protected:
    void Start() override { Refresh(); }
    void Update() override { Refresh(); }

private:
    void Refresh();

    // Kept between frames so that an open list costs no allocation per frame.
    std::vector<Engine::Label*> m_listLabels;
};

}  // namespace GW
