/*
 * Rebuilds the fallback list of each font in the table whenever the language changes, taking the
 * matching row or else the default.
 */
#include "ui/FontsFallbackManager.h"

#include "content/ContentManager.h"

namespace GW {

void FontsFallbackManager::Start() {
    auto* content = &GetRuntime().Get<ContentManager>();
    // Applied once by hand, because the subscription below reports only later changes.
    OnLanguageChangedEvent(content->CurrentLanguage());
    m_languageChanged = content->LanguageChangedEvent +=
        [this](const std::string& lang) { OnLanguageChangedEvent(lang); };
}

void FontsFallbackManager::OnLanguageChangedEvent(const std::string& lang) {
    for (auto& row : m_langFontFallback)
        UpdateFalbbackFontForLanguage(lang, row);
}

void FontsFallbackManager::UpdateFalbbackFontForLanguage(const std::string& lang,
                                                         LangFontData& langFontData) {
    if (!langFontData.font)
        return;
    // Without this, the fallbacks of earlier languages would pile up in the font.
    langFontData.font->ClearFallbacks();
    // Codes compare exactly: "zh_CN" has no row of its own and takes the default.
    for (const auto& entry : langFontData.fontFallback) {
        if (entry.lang != lang)
            continue;
        if (entry.font)
            langFontData.font->AddFallback(entry.font);
        // Leaves even when the row has no font, so the default is not added.
        return;
    }
    if (langFontData.defaultFallback)
        langFontData.font->AddFallback(langFontData.defaultFallback);
}

}  // namespace GW
