#pragma once

#include <string>
#include <vector>

#include "content/ContentManager.h"
#include "engine/ServiceComponent.h"
#include "engine/ui/Font.h"

namespace GW {

// One language's fallback for a managed font; an empty font means no fallback at all.
struct FallbackFontData {
    std::string lang;
    Engine::FontPtr font;
};

// A managed font with the fallback for languages without a row of their own and the per-language
// rows, first match wins.
struct LangFontData {
    Engine::FontPtr font;
    Engine::FontPtr defaultFallback;
    std::vector<FallbackFontData> fontFallback;
};

// Gives every managed font the one fallback font that the current language needs. The fallback
// list belongs to the font, so the change reaches every label using it. Placed in a scene with
// its table; it subscribes once when it starts and stays subscribed for the life of the app.
class FontsFallbackManager : public Engine::ServiceComponent<FontsFallbackManager> {
public:
    static constexpr bool CREATE_WHEN_ACCESSED = true;
    static constexpr bool DONT_DESTROY_ON_LOAD = true;

    // Set in the scene's setup.
    std::vector<LangFontData> m_langFontFallback;

    void OnLanguageChangedEvent(const std::string& lang);
    void UpdateFalbbackFontForLanguage(const std::string& lang, LangFontData& langFontData);

protected:
    void Start() override;

private:
    ContentManager::LanguageChangedListeners::Connection m_languageChanged;
};

}  // namespace GW
