#include "ui/AppLocalizedTextBehaviour.h"

#include <nlohmann/json.hpp>

#include "content/ContentManager.h"
#include "engine/ui/Label.h"
#include "ui/ContentService.h"

namespace GW {

// A copy finds its own label and subscribes on its own; it must not inherit the original's label.
AppLocalizedTextBehaviour::AppLocalizedTextBehaviour(const AppLocalizedTextBehaviour& other)
    : Cloneable(other), m_stringId(other.m_stringId) {}

void AppLocalizedTextBehaviour::Initialize() {
    if (!m_text) {
        m_text = GetComponent<Engine::Label>();
        if (!m_text)
            return;
        if (auto* content = ContentManager::Instance()) {
            ContentManager::LanguageChangedDelagate handler(
                this, &AppLocalizedTextBehaviour::OnLanguageChangedEvent);
            content->LanguageChangedEvent -= handler;
            content->LanguageChangedEvent += handler;
        }
    }
    UpdateText();
}

void AppLocalizedTextBehaviour::UpdateText() {
    if (!m_text)
        return;
    auto* content = ContentManager::Instance();
    // Clearing first makes the label rebuild even when the text is the one already shown.
    m_text->SetText("");
    m_text->SetText(content ? content->GetAppLocalization(m_stringId) : m_stringId);
}

void AppLocalizedTextBehaviour::OnLanguageChangedEvent(const std::string&) {
    UpdateText();
}

void AppLocalizedTextBehaviour::OnDestroy() {
    if (!m_text)
        return;
    if (auto* content = LiveContentManager())
        content->LanguageChangedEvent -= ContentManager::LanguageChangedDelagate(
            this, &AppLocalizedTextBehaviour::OnLanguageChangedEvent);
}

void AppLocalizedTextBehaviour::Describe(nlohmann::json& out) const {
    out["stringId"] = m_stringId;
}

}  // namespace GW
