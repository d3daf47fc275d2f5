#include "ui/LanguageNames.h"

#include <array>
#include <utility>

#include "engine/GameObject.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Label.h"

namespace GW {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 16> NAMES = {{
    {"en", "English"},
    {"cs", "Čeština"},
    {"nl", "Nederlands"},
    {"fr", "Français"},
    {"de", "Deutsch"},
    {"hu", "Magyar"},
    {"it", "Italiano"},
    {"ko", "한국어"},
    {"pl", "Polski"},
    {"pt_BR", "Português (Brasil)"},
    {"ro", "Română"},
    {"ru", "Русский"},
    {"es", "Español"},
    {"th", "ไทย"},
    {"zh_CN", "简体中文"},
    {"zh_TW", "繁體中文"},
}};

// Replaces a language code shown on a label by the language's name; anything else stays.
void ShowName(Engine::Label* label) {
    if (!label)
        return;
    for (const auto& [code, name] : NAMES)
        if (label->Text() == code) {
            label->SetText(std::string(name));
            return;
        }
}

}  // namespace

const std::vector<std::string>& OfferedLanguages() {
    static const std::vector<std::string> codes = [] {
        std::vector<std::string> all;
        for (const auto& [code, name] : NAMES)
            all.emplace_back(code);
        return all;
    }();
    return codes;
}

std::string NativeLanguageName(std::string_view code) {
    for (const auto& [c, name] : NAMES)
        if (c == code)
            return std::string(name);
    return std::string(code);
}

void LanguageNameCaptions::Refresh() {
    if (!m_dropdown)
        return;
    ShowName(m_dropdown->CaptionText);
    if (Engine::GameObject* list = m_dropdown->ListObject()) {
        m_listLabels.clear();
        list->GetComponentsInChildren(m_listLabels);
        for (auto* label : m_listLabels)
            ShowName(label);
    }
}

}  // namespace GW
