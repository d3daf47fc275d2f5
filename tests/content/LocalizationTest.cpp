// The language side of the content service: string lookups with their fallbacks, the start
// language and the language listeners.
#include <optional>

#include "ContentFixture.h"

namespace GW::Test {
namespace {

using Texts = std::vector<std::pair<std::string, std::string>>;

// [SECTION] Lookups.

struct LookupCase {
    std::string name;
    std::string language;
    Texts texts;  // the texts of the entry "Entry"
    std::string id;
    std::string expected;
    // Comes last so that a row can leave it out; just the row whose fallback is "zh_CN" sets it.
    std::string fallback = "en";
};
void PrintTo(const LookupCase& c, std::ostream* os) {
    *os << c.name;
}

class LookupTest : public ContentFixture, public ::testing::WithParamInterface<LookupCase> {};

// The same texts go into the app table of one package and the story table of the other, so both
// lookups must follow the same rules and give the same answer.
TEST_P(LookupTest, AppAndStoryTablesAgree) {
    const auto& c = GetParam();
    Proto::Gloamwick appLoc, content;
    AddString(*appLoc.mutable_applocalization(), "Entry", c.texts);
    AddString(*content.mutable_storieslocalization(), "Entry", c.texts);
    // The other table of each package is not read.
    AddString(*appLoc.mutable_storieslocalization(), "Other", {{"en", "wrong table"}});
    AddString(*content.mutable_applocalization(), "Other", {{"en", "wrong table"}});
    // Both packages are written before the service starts, as the test asks for no reload
    // afterwards.
    WriteDataPackage("applocalization.gw", MakePackage(appLoc));
    WriteDataPackage("content.gw", MakePackage(content));
    auto& manager = StartService();
    // Set before the lookups, which read the fallback at the time of the call.
    manager.FallbackCurrentLanguage = c.fallback;
    manager.SetCurrentLanguage(c.language);

    EXPECT_EQ(manager.GetAppLocalization(c.id), c.expected);
    EXPECT_EQ(manager.GetStoryLocalization(c.id), c.expected);
    // "Other" exists just in the table that must be ignored, so the id comes back; "wrong table"
    // here would mean that the two tables were mixed up.
    EXPECT_EQ(manager.GetAppLocalization("Other"), "Other");
    EXPECT_EQ(manager.GetStoryLocalization("Other"), "Other");
}

// The order the rows pin down is the current language, then for zh_CN the zh_TW text, then the
// fallback language, then the id itself. With zh_CN current and texts in zh_TW and en, the
// traditional text wins over the English one; zh_TW does not borrow from zh_CN in return. A text
// that is present but empty ends the search, so "de" with "" gives "" and not "Loading". White
// space is trimmed from a text that was found, while an id returned for want of a text keeps its
// spaces.
INSTANTIATE_TEST_SUITE_P(
    Content, LookupTest,
    ::testing::Values(
        LookupCase{"CurrentLanguage", "de", {{"en", "Loading"}, {"de", "Lädt"}}, "Entry", "Lädt"},
        LookupCase{
            "MissingIdIsItself", "en", {{"en", "Loading"}}, "Label.Loading", "Label.Loading"},
        LookupCase{"FallbackText", "de", {{"en", "Loading"}}, "Entry", "Loading"},
        LookupCase{"NeitherTextIsTheId", "de", {{"fr", "Chargement"}}, "Entry", "Entry"},
        // A package built before simplified texts were written holds the traditional ones only.
        LookupCase{"SimplifiedReadsItsOwnText",
                   "zh_CN",
                   {{"zh_CN", "简体"}, {"zh_TW", "繁體"}},
                   "Entry",
                   "简体"},
        LookupCase{"SimplifiedWithoutItsOwnReadsTraditional",
                   "zh_CN",
                   {{"zh_TW", "繁體"}, {"en", "English"}},
                   "Entry",
                   "繁體"},
        LookupCase{"SimplifiedOnly", "zh_CN", {{"zh_CN", "简体"}}, "Entry", "简体"},
        LookupCase{"SimplifiedWithNeitherChineseFallsBack",
                   "zh_CN",
                   {{"en", "English"}},
                   "Entry",
                   "English"},
        LookupCase{"SimplifiedWithNothingIsTheId", "zh_CN", {{"de", "Lädt"}}, "Entry", "Entry"},
        LookupCase{"TraditionalNeverReadsSimplified",
                   "zh_TW",
                   {{"zh_CN", "简体"}, {"en", "English"}},
                   "Entry",
                   "English"},
        LookupCase{"FallbackUnderItsOwnCode",
                   "de",
                   {{"zh_CN", "简体"}, {"zh_TW", "繁體"}},
                   "Entry",
                   "简体",
                   "zh_CN"},
        LookupCase{"EmptyTextIsEmpty", "de", {{"de", ""}, {"en", "Loading"}}, "Entry", ""},
        LookupCase{"TrimmedText", "en", {{"en", "  \tLoading \n"}}, "Entry", "Loading"},
        LookupCase{"UnicodeWhiteSpaceTrimmed",
                   "en",
                   {{"en", "\u3000\u00a0Loading\u2029\u0085\u2009"}},
                   "Entry",
                   "Loading"},
        LookupCase{"InnerSpaceKept", "en", {{"en", " a\u3000b "}}, "Entry", "a\u3000b"},
        LookupCase{"WhiteSpaceOnlyIsEmpty", "en", {{"en", " \r\n\u2028"}}, "Entry", ""},
        LookupCase{"ZeroWidthSpaceIsNoWhiteSpace",
                   "en",
                   {{"en", "\u200bLoading\ufeff"}},
                   "Entry",
                   "\u200bLoading\ufeff"},
        LookupCase{"UnchangedIdKeepsSpaces",
                   "en",
                   {{"en", "Loading"}},
                   " Label.Loading\n",
                   " Label.Loading\n"},
        LookupCase{"CodesAreCaseSensitive",
                   "DE",
                   {{"de", "Lädt"}, {"en", "Loading"}},
                   "Entry",
                   "Loading"}),
    [](const auto& info) { return info.param.name; });

// With no package written there is no text to find, and the lookups still answer: the id comes
// back, and an empty id gives an empty string.
TEST_F(ContentFixture, LookupsWithoutPackagesGiveTheIds) {
    auto& manager = StartService();
    EXPECT_EQ(manager.GetAppLocalization("Label.Loading"), "Label.Loading");
    EXPECT_EQ(manager.GetStoryLocalization("Title.A"), "Title.A");
    EXPECT_EQ(manager.GetAppLocalization(""), "");
}

// Text given straight to the trimming, without a package or a service.
struct TrimCase {
    std::string name;
    std::string text;
    std::string expected;
};
void PrintTo(const TrimCase& c, std::ostream* os) {
    *os << c.name;
}

class TrimTest : public ::testing::TestWithParam<TrimCase> {};

TEST_P(TrimTest, UnicodeWhiteSpaceAtBothEnds) {
    EXPECT_EQ(ContentManager::TrimWhiteSpace(GetParam().text), GetParam().expected);
}

// The rows with broken UTF-8 show that a byte which is not part of a whole white-space character
// stops the trimming. E3 80 begins the ideographic space E3 80 80, but a plain space follows it,
// so both bytes stay. In "x \x80" the stray byte at the end stays and thereby keeps the space
// before it.
INSTANTIATE_TEST_SUITE_P(
    Content, TrimTest,
    ::testing::Values(TrimCase{"Empty", "", ""}, TrimCase{"Ogham", "\u1680x\u1680", "x"},
                      TrimCase{"BrokenSequenceStaysAndStops", " \xe3\x80 x ", "\xe3\x80 x"},
                      TrimCase{"LoneContinuationByteAtEnd", "x\x80 ", "x\x80"},
                      TrimCase{"StrayByteAfterSpaceStays", "x \x80", "x \x80"},
                      TrimCase{"MultiByteNonSpaceAtEnd", " Straße ", "Straße"},
                      TrimCase{"FourByteCharacter", "\t\U0001F50D\t", "\U0001F50D"},
                      TrimCase{"VerticalTabAndFormFeed", "\v\fx\v\f", "x"}),
    [](const auto& info) { return info.param.name; });

// Every character with the Unicode White_Space property goes at either end; look-alikes without it
// (Mongolian vowel separator, zero-width space, word joiner, byte order mark, unit separator) stay.
TEST(TrimWhiteSpaceTest, EveryWhiteSpaceCharacterAndNoOther) {
    // These are the 25 characters that carry the property. Those from U+0085 on take two or three
    // bytes in UTF-8, so trimming byte by byte would not do.
    const char* const whiteSpace[] = {
        "\t",     "\n",     "\v",     "\f",     "\r",     " ",      "\u0085", "\u00a0", "\u1680",
        "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006", "\u2007", "\u2008",
        "\u2009", "\u200a", "\u2028", "\u2029", "\u202f", "\u205f", "\u3000"};
    // Counts by index so that a failure can name the row; the characters themselves would be
    // invisible in the output.
    for (size_t i = 0; i < std::size(whiteSpace); ++i) {
        std::string w(whiteSpace[i]);
        EXPECT_EQ(ContentManager::TrimWhiteSpace(w + "x" + w), "x") << "row " << i;
        // With nothing but white space, the two ends meet and the result is empty; the trimming
        // from the back must not run past the front.
        EXPECT_EQ(ContentManager::TrimWhiteSpace(w + w), "") << "row " << i;
    }
    for (const char* other : {"\u180e", "\u200b", "\u2060", "\ufeff", "\x1f"}) {
        std::string o(other);
        // The outer spaces go and the look-alike next to them stays, which also shows that
        // trimming stops at the first character that is not white space.
        EXPECT_EQ(ContentManager::TrimWhiteSpace(" " + o + "x" + o + " "), o + "x" + o);
    }
}

// [SECTION] Start language.

struct StartLanguageCase {
    std::string name;
    std::string locale;
    // The value under "GW.LastLanguage" before the start; without one the key is absent.
    std::optional<std::string> stored;
    std::string expected;
    // Whether the start language must be in the store afterwards. It matters for rows without a
    // stored value, as a stored one must still be there in either case.
    bool storesIt;
};
void PrintTo(const StartLanguageCase& c, std::ostream* os) {
    *os << c.name;
}

class StartLanguageTest : public ContentFixture,
                          public ::testing::WithParamInterface<StartLanguageCase> {};

TEST_P(StartLanguageTest, SystemLanguageUnlessOneIsStored) {
    const auto& c = GetParam();
    // The locale and the stored value must be in place before the service starts, because the
    // start language is chosen from them.
    Engine::Platform::SetSystemLanguage(c.locale);
    if (c.stored)
        Engine::Platform::Store().SetString("GW.LastLanguage", *c.stored);
    int calls = 0;
    std::string told;
    // Gets the service without running a frame, so that the listener can be added before the start
    // language is set in the first one. Added later, it would miss that call.
    auto& manager = world.Runtime().Get<ContentManager>();
    // The connection must be kept in a variable, as the registration ends with it.
    auto listening = manager.LanguageChangedEvent +=
        [&](const std::string& lang) { ++calls, told = lang; };
    world.Frame();

    EXPECT_EQ(manager.CurrentLanguage(), c.expected);
    auto& store = Engine::Platform::Store();
    // A stored language is also the expected one, so one comparison covers a value just written
    // and one left untouched.
    if (c.storesIt || c.stored) {
        EXPECT_EQ(store.GetString("GW.LastLanguage"), c.expected);
    } else {
        // English reached by default is not stored, so a later start can still follow the system's
        // language.
        EXPECT_FALSE(store.HasKey("GW.LastLanguage"));
    }
    // The service begins with "en", so a start in English is no change and calls nobody; another
    // language is told once.
    EXPECT_EQ(calls, c.expected == "en" ? 0 : 1);
    if (calls) {
        EXPECT_EQ(told, c.expected);
    }
}

// The language part is compared without regard to case, and an encoding such as ".UTF-8" does not
// disturb it. For Chinese the script decides first: zh-Hant-CN gives zh_TW although its region is
// CN. Without a script, CN and SG give zh_CN, while TW, HK and MO give zh_TW; a bare "zh" settles
// neither and gives "en". Both Portuguese locales lead to pt_BR. A language that is not offered,
// such as Japanese, gives "en". A stored code wins over the locale and is taken unchecked, as "xx"
// shows.
INSTANTIATE_TEST_SUITE_P(
    Content, StartLanguageTest,
    ::testing::Values(StartLanguageCase{"German", "de_DE.UTF-8", {}, "de", true},
                      StartLanguageCase{"Japanese", "ja_JP", {}, "en", false},
                      StartLanguageCase{"PortugueseOfBrazil", "pt_BR", {}, "pt_BR", true},
                      StartLanguageCase{"PortugueseOfPortugal", "pt_PT.UTF-8", {}, "pt_BR", true},
                      StartLanguageCase{"SimplifiedByRegion", "zh_CN", {}, "zh_CN", true},
                      StartLanguageCase{"SimplifiedSingapore", "zh_SG.GB2312", {}, "zh_CN", true},
                      StartLanguageCase{"SimplifiedByScript", "zh-Hans-CN", {}, "zh_CN", true},
                      StartLanguageCase{"TraditionalByScript", "zh-Hant-TW", {}, "zh_TW", true},
                      StartLanguageCase{"TraditionalByRegion", "zh_TW.UTF-8", {}, "zh_TW", true},
                      StartLanguageCase{"TraditionalHongKong", "zh_HK", {}, "zh_TW", true},
                      StartLanguageCase{"TraditionalMacau", "zh-MO", {}, "zh_TW", true},
                      StartLanguageCase{"ScriptWinsOverRegion", "zh-Hant-CN", {}, "zh_TW", true},
                      StartLanguageCase{"ChineseWithoutScript", "zh", {}, "en", false},
                      StartLanguageCase{"UpperCaseLanguage", "FR_fr", {}, "fr", true},
                      StartLanguageCase{"Modifier", "sr_RS@latin", {}, "en", false},
                      StartLanguageCase{"PosixLocale", "C", {}, "en", false},
                      StartLanguageCase{"NoLocale", "", {}, "en", false},
                      StartLanguageCase{"StoredWinsOverFrench", "fr_FR.UTF-8", "ko", "ko", true},
                      StartLanguageCase{"StoredEnglishWinsOverGerman", "de_DE", "en", "en", false},
                      StartLanguageCase{"StoredUnknownCodeIsAccepted", "de_DE", "xx", "xx", true}),
    [](const auto& info) { return info.param.name; });

// Asks for the mapping directly, without a service or a store. Most rows use a region to show that
// it does not matter here: de_AT gives "de" and es_MX gives "es". The Swedish row stands for
// languages without a translation, which give "en".
TEST(DefaultLanguageTest, EveryRowOfTheTable) {
    const std::pair<const char*, const char*> rows[] = {
        {"cs_CZ", "cs"}, {"nl_NL", "nl"}, {"fr_CA", "fr"}, {"de_AT", "de"},    {"hu_HU", "hu"},
        {"it_IT", "it"}, {"ko_KR", "ko"}, {"pl_PL", "pl"}, {"pt_BR", "pt_BR"}, {"ro_RO", "ro"},
        {"ru_RU", "ru"}, {"es_MX", "es"}, {"th_TH", "th"}, {"en_GB", "en"},    {"sv_SE", "en"},
    };
    for (auto& [locale, code] : rows)
        EXPECT_EQ(ContentManager::DefaultLanguageForLocale(locale), code) << locale;
}

// [SECTION] Language changes and listeners.

using Connection = ContentManager::LanguageChangedListeners::Connection;

// A listener as the components hold one: it keeps its registrations as members, so they end
// with it.
struct Recorder {
    Recorder(std::vector<std::string>* calls, std::string name)
        : calls(calls), name(std::move(name)) {}

    std::vector<std::string>* calls;
    std::string name;
    // Destroying or clearing these ends the registrations, so no explicit removal is needed when a
    // recorder goes.
    std::vector<Connection> registrations;

    // The reference points into `registrations`, and a further Listen on the same recorder may
    // move the elements and leave it dangling. Take it after the last Listen, as the first test
    // below does with `again`.
    Connection& Listen(ContentManager& manager) {
        // The callback holds `this`, so a recorder must stay at its address while it is
        // registered; the tests keep them as fixture members or behind a unique_ptr.
        registrations.push_back(manager.LanguageChangedEvent +=
                                [this](const std::string& lang) { OnLanguageChanged(lang); });
        return registrations.back();
    }
    void OnLanguageChanged(const std::string& lang) { calls->push_back(name + ":" + lang); }
};

class ListenerTest : public ContentFixture {
protected:
    // The members are built in this order: the service runs before a test body begins, and `calls`
    // exists before the recorders that point to it. They are destroyed in reverse, so the
    // recorders end their registrations while `calls` is still there.
    ContentManager& manager = StartService();
    std::vector<std::string> calls;
    Recorder first{&calls, "first"}, second{&calls, "second"};
};

TEST_F(ListenerTest, CalledInOrderOfAddingOncePerRegistrationAndRemovedOneAtATime) {
    first.Listen(manager);
    second.Listen(manager);
    Connection& again = first.Listen(manager);
    // Counts registrations, not listeners: `first` is in the list twice.
    EXPECT_EQ(manager.LanguageChangedEvent.Count(), 3u);

    manager.SetCurrentLanguage("de");
    EXPECT_EQ(calls, (std::vector<std::string>{"first:de", "second:de", "first:de"}));

    // Taking back the later registration leaves the earlier one of the same listener.
    calls.clear();
    manager.LanguageChangedEvent -= again;
    // Taking back an ended registration does nothing. If it removed by listener instead, the
    // earlier registration of `first` would go as well and "first:fr" would be missing below.
    manager.LanguageChangedEvent -= again;
    EXPECT_FALSE(again.Connected());
    manager.SetCurrentLanguage("fr");
    EXPECT_EQ(calls, (std::vector<std::string>{"first:fr", "second:fr"}));

    // A registration moved onto another takes the place of the one it overwrites.
    calls.clear();
    // Assigning over the connection ends the old registration of `second`, so the count stays at 2
    // and "second:it" is not heard.
    second.registrations.front() = manager.LanguageChangedEvent +=
        [this](const std::string& lang) { calls.push_back("replaced:" + lang); };
    EXPECT_EQ(manager.LanguageChangedEvent.Count(), 2u);
    manager.SetCurrentLanguage("it");
    EXPECT_EQ(calls, (std::vector<std::string>{"first:it", "replaced:it"}));
}

TEST_F(ListenerTest, ADestroyedListenerIsNeverCalled) {
    auto gone = std::make_unique<Recorder>(&calls, "gone");
    gone->Listen(manager);
    first.Listen(manager);
    // Registered on both sides of `first`, so the destruction has to take out two entries around
    // one that stays.
    gone->Listen(manager);
    gone.reset();
    EXPECT_EQ(manager.LanguageChangedEvent.Count(), 1u);
    manager.SetCurrentLanguage("de");
    EXPECT_EQ(calls, std::vector<std::string>{"first:de"});
}

// During an emit a listener may end itself or one after it; the one after is then not called,
// and none in between is skipped. One added during the emit waits for the next.
TEST_F(ListenerTest, ListenersEndingOrAddedDuringAnEmitAreSafe) {
    auto self = std::make_unique<Recorder>(&calls, "self");
    auto later = std::make_unique<Recorder>(&calls, "later");
    // Added first, so it runs before the others. The list is then ending, self, first, later; it
    // destroys the second and the fourth and adds `second` while the emit is under way, which
    // leaves "first:de" as the one further call.
    Connection ending = manager.LanguageChangedEvent += [&](const std::string& lang) {
        calls.push_back("ending:" + lang);
        self.reset();
        later.reset();
        second.Listen(manager);
    };
    self->Listen(manager);
    first.Listen(manager);
    later->Listen(manager);
    manager.SetCurrentLanguage("de");
    EXPECT_EQ(calls, (std::vector<std::string>{"ending:de", "first:de"}));

    calls.clear();
    // Must go before the next change, or it would run again and register `second` another time.
    manager.LanguageChangedEvent -= ending;
    manager.SetCurrentLanguage("fr");
    EXPECT_EQ(calls, (std::vector<std::string>{"first:fr", "second:fr"}));

    // A listener that takes back its own registration while it runs.
    calls.clear();
    // The callback refers to the variable that its own registration is assigned to. That works
    // because it runs at the next language change, when `once` has its value.
    Connection once = manager.LanguageChangedEvent += [&](const std::string& lang) {
        calls.push_back("once:" + lang);
        manager.LanguageChangedEvent -= once;
    };
    // Puts a listener behind the one that removes itself, to show that the removal does not make
    // the emit skip the next in line.
    first.Listen(manager);
    manager.SetCurrentLanguage("it");
    // The second change proves that `once` is gone: its neighbours are called in the same order
    // and it is not.
    manager.SetCurrentLanguage("ko");
    EXPECT_EQ(calls, (std::vector<std::string>{"first:it", "second:it", "once:it", "first:it",
                                               "first:ko", "second:ko", "first:ko"}));
}

// The service ends before the labels of a world that is torn down: their registrations then
// end quietly.
TEST_F(ListenerTest, ARegistrationMayOutliveTheService) {
    first.Listen(manager);
    // From here on `manager` must not be used, since the service it refers to is destroyed. The
    // frame that follows lets the destruction finish before the connection is looked at.
    world.Runtime().Destroy(manager.Owner());
    world.Frame();
    EXPECT_FALSE(first.registrations.front().Connected());
    // Ending the registration now has no event to remove it from and must cope with that.
    first.registrations.clear();
}

TEST_F(ListenerTest, WritingTheSameLanguageStoresAndCallsNothing) {
    first.Listen(manager);
    // The service started in "en", so this is no change: nobody is told and the store gets no key.
    manager.SetCurrentLanguage("en");
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(Engine::Platform::Store().HasKey("GW.LastLanguage"));

    manager.SetCurrentLanguage("pt_BR");
    // The first write of "pt_BR" is a change and the second is not, hence the single call.
    manager.SetCurrentLanguage("pt_BR");
    EXPECT_EQ(calls, std::vector<std::string>{"first:pt_BR"});
    EXPECT_EQ(Engine::Platform::Store().GetString("GW.LastLanguage"), "pt_BR");
}

TEST_F(ListenerTest, EveryAppLocalizationLoadFiresWithTheUnchangedLanguage) {
    Proto::Gloamwick appLoc;
    AddString(*appLoc.mutable_applocalization(), "Label.Loading", {{"en", "Loading"}});
    // The fixture has already started the service, so these packages come into use through the
    // reloads below.
    WriteDataPackage("applocalization.gw", MakePackage(appLoc));
    WriteDataPackage("content.gw", MakePackage(Proto::Gloamwick()));
    // Set before the recorders listen, so this change leaves no call in the list.
    manager.SetCurrentLanguage("de");
    first.Listen(manager);
    second.Listen(manager);

    // The language stays "de", yet the listeners are called, because the texts behind their ids
    // may have changed.
    manager.ReloadAppLocData();
    EXPECT_EQ(calls, (std::vector<std::string>{"first:de", "second:de"}));

    calls.clear();
    // New stories leave the app's texts as they were, so the listeners are not called.
    manager.ReloadContentData();
    EXPECT_TRUE(calls.empty());

    // A load that finds nothing usable keeps the table in use and tells nobody.
    std::filesystem::remove(DataPackagePath("applocalization.gw"));
    manager.ReloadAppLocData();
    EXPECT_TRUE(calls.empty());
    // The table holds just an "en" text and the language is "de", so "Loading" comes by the
    // fallback from the table loaded before. Had the failed load emptied it, the id
    // "Label.Loading" would come back.
    EXPECT_EQ(manager.GetAppLocalization("Label.Loading"), "Loading");
}

}  // namespace
}  // namespace GW::Test
