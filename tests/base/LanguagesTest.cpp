// The one language table that gwpack, the language lists and the content service read.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "base/Languages.h"
#include "content/ContentManager.h"

namespace {

TEST(LanguagesTest, EveryCodeOnceAndEveryBaseALanguageThatIsNoVariant) {
    std::set<std::string_view> codes;
    for (const GW::Language& language : GW::Languages()) {
        SCOPED_TRACE(std::string(language.Code));
        EXPECT_TRUE(codes.insert(language.Code).second) << "listed twice";
        EXPECT_FALSE(language.NativeName.empty());
        const GW::Language* base = GW::FindLanguage(language.BaseCode);
        ASSERT_NE(base, nullptr);
        EXPECT_FALSE(base->IsVariant());
        EXPECT_EQ(GW::ContentManager::LanguageKey(language.Code), language.BaseCode);
    }
    EXPECT_EQ(codes.size(), 16u);
    EXPECT_EQ(GW::FindLanguage("ja"), nullptr);
    EXPECT_EQ(GW::ContentManager::LanguageKey("ja"), "ja");
}

// A device set to the language's own locale starts in it; Chinese needs its script or region.
TEST(LanguagesTest, EachLocaleLanguageStartsItsLanguage) {
    for (const GW::Language& language : GW::Languages()) {
        SCOPED_TRACE(std::string(language.Code));
        if (language.LocaleLanguage == "zh")
            continue;
        EXPECT_EQ(GW::ContentManager::DefaultLanguageForLocale(
                      std::string(language.LocaleLanguage) + ".UTF-8"),
                  language.Code);
    }
}

}  // namespace
