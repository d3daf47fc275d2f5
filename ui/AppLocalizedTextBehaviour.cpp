#include "ui/AppLocalizedTextBehaviour.h"

#include <nlohmann/json.hpp>

#include "content/ContentManager.h"
#include "engine/ui/Label.h"

namespace GW {

// A copy finds its own label and subscribes on its own; it must not inherit the original's label
// or registration.
AppLocalizedTextBehaviour::AppLocalizedTextBehaviour(const AppLocalizedTextBehaviour& other)
    : Cloneable(other), m_stringId(other.m_stringId) {}

void AppLocalizedTextBehaviour::Initialize() {
    if (!m_text) {
        m_text = GetComponent<Engine::Label>();
        if (!m_text)
            return;
        // The connection ends with this component, so a destroyed label is never called.
        m_languageChanged = GetRuntime().Get<ContentManager>().LanguageChangedEvent +=
            [this](const std::string& lang) { OnLanguageChangedEvent(lang); };
    }
    UpdateText();
}

void AppLocalizedTextBehaviour::UpdateText() {
    if (!m_text)
        return;
    // Clearing first makes the label rebuild even when the text is the one already shown.
    m_text->SetText("");
    m_text->SetText(GetRuntime().Get<ContentManager>().GetAppLocalization(m_stringId));
}

void AppLocalizedTextBehaviour::OnLanguageChangedEvent(const std::string&) {
    UpdateText();
}

void AppLocalizedTextBehaviour::Describe(nlohmann::json& out) const {
    out["stringId"] = m_stringId;
}

}  // namespace GW
