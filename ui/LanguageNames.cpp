/*
 * Looks up languages by code and overwrites the codes a dropdown shows with native names,
 * repeating this each frame because the options themselves keep the codes.
 */
#include "ui/LanguageNames.h"

#include "base/Languages.h"
#include "engine/GameObject.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Label.h"

namespace GW {

namespace {

// Replaces a language code shown on a label by the language's name; anything else stays.
void ShowName(Engine::Label* label) {
    if (!label)
        return;
    // Repeating this is harmless: "de" becomes "Deutsch", which is no code and so is left alone in
    // the next frame.
    if (const Language* language = FindLanguage(label->Text()))
        label->SetText(std::string(language->NativeName));
}

}  // namespace

const std::vector<std::string>& OfferedLanguages() {
    return LanguageCodes();
}

std::string NativeLanguageName(std::string_view code) {
    const Language* language = FindLanguage(code);
    return std::string(language ? language->NativeName : code);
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
