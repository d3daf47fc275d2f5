#pragma once

#include <string>

#include "content/ContentManager.h"
#include "engine/Component.h"

namespace Engine {
class Label;
}

namespace GW {

// Shows a string of the app's string table in the current language on the label of its object,
// and again after every language change, also while the label is hidden.
class AppLocalizedTextBehaviour : public Engine::Cloneable<AppLocalizedTextBehaviour> {
public:
    AppLocalizedTextBehaviour() = default;
    explicit AppLocalizedTextBehaviour(std::string stringId) : m_stringId(std::move(stringId)) {}
    AppLocalizedTextBehaviour(const AppLocalizedTextBehaviour& other);

    // Set in the scene's setup.
    std::string m_stringId;

    void Initialize();
    void UpdateText();
    void OnLanguageChangedEvent(const std::string& lang);

    void Describe(nlohmann::json& out) const override;

protected:
    void OnEnable() override { Initialize(); }
    void Start() override { Initialize(); }

private:
    Engine::Label* m_text = nullptr;
    ContentManager::LanguageChangedListeners::Connection m_languageChanged;
};

}  // namespace GW
