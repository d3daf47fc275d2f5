#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace GW {

// The row of the scenes' fallback-font table that a language's script needs. Latin, Greek and
// Cyrillic come from the main fonts themselves; Default takes the table's default fallback, which
// covers simplified Chinese.
enum class FontRow { Default, TraditionalChinese, Korean, Thai };

// One language the app offers. Content tool, language lists and content service all read this
// table, so a language is added in one place.
struct Language {
    std::string_view Code;        // as stored and compared: "pt_BR"
    std::string_view NativeName;  // as the language list shows it: "Português (Brasil)"
    // The language whose stories this one offers and whose texts stand in where a package has
    // none of its own: "zh_TW" for "zh_CN" (packages made before the content tool wrote
    // simplified texts carry the traditional ones only), otherwise the code itself.
    std::string_view BaseCode;
    // The language part of a device locale that maps to this language ("pt" for "pt_BR"). Both
    // Chinese variants carry "zh"; their locale's script or region decides between them.
    std::string_view LocaleLanguage;
    FontRow Font = FontRow::Default;

    // Whether this is a variant of another language: its stories are the base language's, and
    // the content tool makes its texts from the base's unless a source writes them.
    constexpr bool IsVariant() const { return BaseCode != Code; }
};

// The sixteen languages, in the order of the language lists.
std::span<const Language> Languages();
// The codes of the table, in its order.
const std::vector<std::string>& LanguageCodes();
// The entry of an offered code, or null.
const Language* FindLanguage(std::string_view code);

}  // namespace GW
