/*
 * Checks how labels and fonts follow the current language. The label tests attach a localizing
 * behaviour to a label, let a frame pass so that it takes effect, then switch the language and
 * compare both the text and the number of listeners on the content manager's event. The font tests
 * do the same for the service that gives each managed font its fallback, first with hand-made
 * tables and then with the table the scene brings along.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScreenTestSupport.h"
#include "content/ContentManager.h"
#include "engine/GameObject.h"
#include "engine/ui/Font.h"
#include "engine/ui/Label.h"
#include "ui/AppLocalizedTextBehaviour.h"
#include "ui/FontsFallbackManager.h"

namespace {

using GW::AppLocalizedTextBehaviour;
using GW::ContentManager;
using GW::Test::ScreenWorld;

// The world starts from an empty content package, so the labels do not depend on any stories.
class LocalizedLabels : public testing::Test {
protected:
    ScreenWorld w{GW::Proto::Gloamwick{}};

    // The label is added before the behaviour that writes to it. The tests run a frame after this
    // call before they expect a text or a subscription.
    Engine::Label* MakeLabel(const std::string& id, Engine::GameObject* parent = nullptr) {
        auto* object = parent ? Engine::GameObject::Create("Label", parent)
                              : w.Runtime().CreateObject("Label");
        auto* label = object->AddComponent<Engine::Label>();
        object->AddComponent<AppLocalizedTextBehaviour>(id);
        return label;
    }
    // Counts every subscriber of the event, including those that are not labels, so the tests
    // compare with a count taken beforehand rather than with a fixed number.
    size_t Listeners() { return w.Runtime().Get<ContentManager>().LanguageChangedEvent.Count(); }
    void SetLanguage(const std::string& lang) {
        w.Runtime().Get<ContentManager>().SetCurrentLanguage(lang);
    }
};

TEST_F(LocalizedLabels, ShowTheStringAndFollowTheLanguageUntouched) {
    auto* label = MakeLabel("Label.Loading");
    w.Frame();
    EXPECT_EQ(label->Text(), "Loading…");
    // No frame runs between the change and the check: the text has to be replaced during the call
    // itself.
    SetLanguage("de");
    EXPECT_EQ(label->Text(), "Wird geladen…");
    // A language without the text falls back to English.
    SetLanguage("ko");
    EXPECT_EQ(label->Text(), "Loading…");
}

// The first frame subscribes once. If each of the three re-enablings subscribed again, the count
// would end at before + 4 instead of before + 1.
TEST_F(LocalizedLabels, StaySubscribedOnceThroughEnablingAndChanges) {
    size_t before = Listeners();
    auto* holder = w.Runtime().CreateObject("Layout");
    auto* label = MakeLabel("Button.Stories", holder);
    w.Frame();
    EXPECT_EQ(Listeners(), before + 1);
    for (int i = 0; i < 3; ++i) {
        // The parent is switched, not the label's own object, so the label is turned off and on
        // through its holder.
        holder->SetActive(false);
        holder->SetActive(true);
    }
    SetLanguage("de");
    SetLanguage("fr");
    EXPECT_EQ(Listeners(), before + 1);
    EXPECT_EQ(label->Text(), "Histoires");
}

// Two labels subscribe, one is hidden and one destroyed, so before + 2 has to drop to before + 1.
// The hidden one keeps its place and its text stays current.
TEST_F(LocalizedLabels, HiddenLabelsFollowTooAndDestroyedOnesLetGo) {
    size_t before = Listeners();
    auto* hidden = MakeLabel("Button.Quit");
    auto* gone = MakeLabel("Button.Back");
    w.Frame();
    hidden->Owner()->SetActive(false);
    SetLanguage("de");
    EXPECT_EQ(hidden->Text(), "Beenden");
    w.Runtime().Destroy(gone->Owner());
    // The count is read only after a frame has followed the destruction. The language change after
    // it would run any listener left behind.
    w.Frame();
    EXPECT_EQ(Listeners(), before + 1);
    SetLanguage("en");
    EXPECT_EQ(hidden->Text(), "Quit");
}

// The count is taken once the original has subscribed, so the one extra listener is the copy's.
// The copy must also carry the text id, and it has to go on following the language after the
// original is destroyed.
TEST_F(LocalizedLabels, CopiesSubscribeOnTheirOwn) {
    auto* templates = w.Runtime().CreateObject("Templates");
    auto* original = MakeLabel("Tag.New", templates);
    w.Frame();
    size_t before = Listeners();
    auto* copy = w.Runtime().Instantiate(*original->Owner(), nullptr);
    w.Frame();
    EXPECT_EQ(Listeners(), before + 1);
    SetLanguage("de");
    EXPECT_EQ(copy->GetComponent<Engine::Label>()->Text(), "Neu");
    w.Runtime().Destroy(original->Owner());
    w.Frame();
    SetLanguage("en");
    EXPECT_EQ(copy->GetComponent<Engine::Label>()->Text(), "New");
}

TEST_F(LocalizedLabels, WithoutALabelNothingHappens) {
    size_t before = Listeners();
    auto* object = w.Runtime().CreateObject("NoLabel");
    object->AddComponent<AppLocalizedTextBehaviour>("Label.Loading");
    w.Frame();
    // A behaviour that finds no label on its object does not subscribe at all.
    EXPECT_EQ(Listeners(), before);
    // An empty id shows an empty text; an unknown one shows itself.
    auto* empty = MakeLabel("");
    auto* unknown = MakeLabel("Label.Nowhere");
    w.Frame();
    EXPECT_EQ(empty->Text(), "");
    EXPECT_EQ(unknown->Text(), "Label.Nowhere");
}

// Fallback rows: fonts are compared by identity, the files never opened.
struct FallbackRow {
    // One lookup in a font table. The emptyThaiFont flag keeps the "th" entry but gives it a null
    // font, which is not the same as having no entry.
    const char* name;
    const char* lang;
    bool emptyThaiFont;
    bool duplicateThai;
    const char* expected;  // name of the only fallback, or "" for none
};

class FontFallbackRows : public testing::TestWithParam<FallbackRow> {};

TEST_P(FontFallbackRows, GiveTheFontOneFallback) {
    const auto& row = GetParam();
    // Each call makes a separate font object, and the name is what tells the test which one was
    // picked.
    auto font = [](const char* name) { return std::make_shared<Engine::Font>(name, "none.ttf"); };
    GW::LangFontData data{font("Managed"), font("Default"), {}};
    data.fontFallback.push_back({"zh_TW", font("Traditional")});
    data.fontFallback.push_back({"th", row.emptyThaiFont ? nullptr : font("Thai")});
    if (row.duplicateThai)
        data.fontFallback.push_back({"th", font("SecondThai")});
    // Whatever was there before goes.
    data.font->AddFallback(font("Stale"));

    ScreenWorld w{GW::Proto::Gloamwick{}};
    auto* manager = w.Runtime().CreateObject("Fonts")->AddComponent<GW::FontsFallbackManager>();
    // The table is passed in directly, so the manager's own list plays no part.
    manager->UpdateFalbbackFontForLanguage(row.lang, data);
    const auto& fallbacks = data.font->Fallbacks();
    if (std::string(row.expected).empty()) {
        EXPECT_TRUE(fallbacks.empty());
    } else {
        ASSERT_EQ(fallbacks.size(), 1u);
        EXPECT_EQ(fallbacks[0]->Name(), row.expected);
    }
}

// Only a missing entry leads to the default: "TH" does not match "th" and gets Default, whereas a
// matching entry with a null font leaves no fallback. Of two "th" entries the first wins.
INSTANTIATE_TEST_SUITE_P(
    Rows, FontFallbackRows,
    testing::Values(FallbackRow{"OwnEntry", "th", false, false, "Thai"},
                    FallbackRow{"NoEntryTakesDefault", "en", false, false, "Default"},
                    FallbackRow{"SimplifiedChineseHasNoEntry", "zh_CN", false, false, "Default"},
                    FallbackRow{"CodesCompareExactly", "TH", false, false, "Default"},
                    FallbackRow{"EmptyEntryMeansNone", "th", true, false, ""},
                    FallbackRow{"FirstEntryCounts", "th", false, true, "Thai"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FontsFallbackService, AppliesTheStartLanguageAndEveryChange) {
    ScreenWorld w{GW::Proto::Gloamwick{}};
    w.Runtime().Get<ContentManager>().SetCurrentLanguage("ko");
    auto managed = std::make_shared<Engine::Font>("Managed", "none.ttf");
    auto korean = std::make_shared<Engine::Font>("Korean", "none.ttf");
    auto fallback = std::make_shared<Engine::Font>("Default", "none.ttf");
    auto* manager = w.Runtime().CreateObject("Fonts")->AddComponent<GW::FontsFallbackManager>();
    // The table is filled before the first frame, when the manager applies the language that was
    // already set. Korean has an entry; the later change to "ru" has none and must replace it with
    // the default, not add to it.
    manager->m_langFontFallback = {GW::LangFontData{managed, fallback, {{"ko", korean}}}};
    w.Frame();
    ASSERT_EQ(managed->Fallbacks().size(), 1u);
    EXPECT_EQ(managed->Fallbacks()[0], korean);
    w.Runtime().Get<ContentManager>().SetCurrentLanguage("ru");
    ASSERT_EQ(managed->Fallbacks().size(), 1u);
    EXPECT_EQ(managed->Fallbacks()[0], fallback);
}

// The service that registers is the scene's, with its table (nothing asks for it before).
TEST(FontsFallbackService, TheRegisteredServiceIsTheScenesWithItsTable) {
    ScreenWorld w{GW::Proto::Gloamwick{}};
    w.Open(1);
    auto* manager = &w.Runtime().Get<GW::FontsFallbackManager>();
    ASSERT_NE(manager, nullptr);
    EXPECT_FALSE(manager->m_langFontFallback.empty());
}

// The app's own table: Traditional Chinese, Korean and Thai get their fonts, the rest a default
// that covers Simplified Chinese.
TEST(FontsFallbackService, TheAppTableCoversTheScripts) {
    ScreenWorld w;
    w.Open(1);
    auto* manager = &w.Runtime().Get<GW::FontsFallbackManager>();
    ASSERT_NE(manager, nullptr);
    ASSERT_FALSE(manager->m_langFontFallback.empty());
    // A language and a character that the fallback chosen for it must be able to draw.
    struct Probe {
        const char* lang;
        char32_t glyph;
    };
    for (const auto& row : manager->m_langFontFallback) {
        // English is probed with a Simplified Chinese character because it has no entry of its own
        // and shows what the default font covers.
        for (const Probe& p : {Probe{"zh_TW", U'體'}, Probe{"ko", U'한'}, Probe{"th", U'ไ'},
                               Probe{"zh_CN", U'简'}, Probe{"en", U'简'}}) {
            w.Runtime().Get<ContentManager>().SetCurrentLanguage(p.lang);
            // Exactly one fallback is required before its first element is read, and a font left
            // over from the previous language would make it two.
            ASSERT_EQ(row.font->Fallbacks().size(), 1u) << row.font->Name() << " " << p.lang;
            EXPECT_TRUE(row.font->Fallbacks()[0]->HasGlyph(p.glyph))
                << row.font->Name() << " " << p.lang;
        }
    }
}

}  // namespace
