/*
 * Keeps the app's languages in one constant table and answers lookups from it. The span, the list
 * of codes and the search all read that table, so they share its order, and a found entry is a
 * pointer into the table that the caller does not own.
 */
#include "base/Languages.h"

#include <array>

namespace GW {

namespace {

// The size is spelled out: a row added without raising 16 does not compile, and one removed
// without lowering it leaves an empty entry.
constexpr std::array<Language, 16> LANGUAGES = {{
    {"en", "English", "en", "en"},
    {"cs", "Čeština", "cs", "cs"},
    {"nl", "Nederlands", "nl", "nl"},
    {"fr", "Français", "fr", "fr"},
    {"de", "Deutsch", "de", "de"},
    {"hu", "Magyar", "hu", "hu"},
    {"it", "Italiano", "it", "it"},
    {"ko", "한국어", "ko", "ko", FontRow::Korean},
    {"pl", "Polski", "pl", "pl"},
    {"pt_BR", "Português (Brasil)", "pt_BR", "pt"},
    {"ro", "Română", "ro", "ro"},
    {"ru", "Русский", "ru", "ru"},
    {"es", "Español", "es", "es"},
    {"th", "ไทย", "th", "th", FontRow::Thai},
    {"zh_CN", "简体中文", "zh_TW", "zh"},
    {"zh_TW", "繁體中文", "zh_TW", "zh", FontRow::TraditionalChinese},
}};

}  // namespace

std::span<const Language> Languages() {
    return LANGUAGES;
}

const std::vector<std::string>& LanguageCodes() {
    static const std::vector<std::string> codes = [] {
        std::vector<std::string> all;
        for (const Language& language : Languages())
            all.emplace_back(language.Code);
        return all;
    }();
    return codes;
}

// The match is exact: "pt_BR" is found, "pt" is not.
const Language* FindLanguage(std::string_view code) {
    for (const auto& language : LANGUAGES)
        if (language.Code == code)
            return &language;
    return nullptr;
}

}  // namespace GW
