/*
 * Builds test content in memory and a world that runs the app's screens on it without a real
 * install. Story drafts and string tables are filled into one protobuf message, which is
 * serialised, zipped and registered as an override of a content asset. The world's constructor
 * puts the overrides in place before it creates the content service and runs a first frame, so
 * content has to be passed in there. After that, tests drive the screens by scene loads, clicks
 * and keys, each followed by at least one frame so that its effect can be seen.
 */
#include "ScreenTestSupport.h"

#include <zip.h>

#include <cmath>
#include <stdexcept>

#include "engine/Assets.h"
#include "engine/GameObject.h"
#include "engine/Runtime.h"
#include "engine/ui/Label.h"
#include "engine/ui/RectTransform.h"

namespace GW::Test {

// A label that does not wrap is measured by its width, a wrapping one by its height, since wrapped
// text grows downwards. The other direction goes unchecked. Each result gives the label's path,
// the start of its text and the two sizes.
std::vector<std::string> OverflowingLabels(Engine::Runtime& rt) {
    std::vector<std::string> out;
    for (size_t i = 0; i < rt.RootCount(); ++i) {
        std::vector<Engine::Label*> labels;
        rt.Root(i)->GetComponentsInChildren(labels);
        for (auto* label : labels) {
            auto* rect = label->Owner()->GetComponent<Engine::RectTransform>();
            if (!rect || label->Text().empty())
                continue;
            bool oneLine = label->Wrapping() == Engine::TextWrapping::NoWrap;
            float text = oneLine ? label->TextSize().X : label->TextSize().Y;
            float box = oneLine ? rect->Size().X : rect->Size().Y;
            // Half a unit of slack absorbs rounding in the text measurement: 100.4 in a box of 100
            // passes, 100.6 is reported.
            if (text > box + 0.5f)
                out.push_back(label->Owner()->Path() + " \"" + label->Text().substr(0, 60) + "\" " +
                              std::to_string(text) + " > " + std::to_string(box));
        }
    }
    return out;
}

std::vector<uint8_t> MakePackage(const Proto::Gloamwick& message) {
    std::string data = message.SerializeAsString();
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    // The buffer starts empty, and ZIP_TRUNCATE makes libzip begin a new archive instead of
    // looking for one in it.
    zip_t* archive = buffer ? zip_open_from_source(buffer, ZIP_TRUNCATE, &error) : nullptr;
    if (!archive)
        throw std::runtime_error("cannot make a zip archive in memory");
    // Closing the archive drops its reference to the buffer. This extra one keeps the written
    // bytes readable afterwards, so it must be taken before zip_close.
    zip_source_keep(buffer);
    // libzip neither copies nor frees these bytes (last argument 0) and reads them during
    // zip_close, so the string must stay alive and unchanged until then.
    zip_source_t* entry = zip_source_buffer(archive, data.data(), data.size(), 0);
    if (zip_file_add(archive, "data", entry, ZIP_FL_ENC_UTF_8) < 0)
        throw std::runtime_error(zip_strerror(archive));
    if (zip_close(archive) != 0)
        throw std::runtime_error("cannot write the zip archive");
    std::vector<uint8_t> bytes;
    if (zip_source_open(buffer) == 0) {
        // The size is the position at the end; without the seek back to the start the read would
        // find nothing left.
        zip_source_seek(buffer, 0, SEEK_END);
        zip_int64_t size = zip_source_tell(buffer);
        zip_source_seek(buffer, 0, SEEK_SET);
        bytes.resize(static_cast<size_t>(size));
        zip_source_read(buffer, bytes.data(), static_cast<zip_uint64_t>(size));
        zip_source_close(buffer);
    }
    // Gives back the reference taken by zip_source_keep.
    zip_source_free(buffer);
    zip_error_fini(&error);
    return bytes;
}

void InstallContentPackage(const Proto::Gloamwick& message) {
    Engine::Assets::SetOverride("content.gw", MakePackage(message));
}

void InstallAppLocalizationPackage(const Proto::Gloamwick& message) {
    Engine::Assets::SetOverride("applocalization.gw", MakePackage(message));
}

// Merges into the table: an id added twice keeps the languages of the first call that the second
// does not name, and takes the second's text for those it does.
void AddString(Proto::Localization::Localization& table, const std::string& id,
               const Texts& texts) {
    auto& entry = (*table.mutable_strings())[id];
    for (const auto& [lang, text] : texts)
        (*entry.mutable_strings())[lang] = text;
}

Proto::Gloamwick ScrollingCases(int count, const std::string& sentence,
                                std::chrono::system_clock::time_point now) {
    Proto::Gloamwick package;
    std::string longText;
    for (int i = 0; i < 60; ++i)
        longText += sentence;
    for (int i = 0; i < count; ++i) {
        StoryDraft d{"case" + std::to_string(i), "id-" + std::to_string(i)};
        d.Languages = {"en", "de"};
        // Each case is a day older than the one before, so no two share a release time: 12 cases
        // are 100 to 111 days old.
        d.ReleasedDaysAgo = 100 + i;
        d.CaseTexts = {{"en", longText}, {"de", longText}};
        AddStory(package, d, now);
    }
    return package;
}

// The returned story belongs to the package, so callers may change it further while the package
// lives.
Proto::Story& AddStory(Proto::Gloamwick& package, const StoryDraft& draft,
                       std::chrono::system_clock::time_point now) {
    Proto::Story& story = *package.add_stories();
    if (!draft.Id.empty())
        story.mutable_id()->set_value(draft.Id);
    story.set_editorname(draft.Name);
    std::string prefix = "Story." + draft.Name + ".";
    story.set_stringidprefix(prefix);
    story.set_authors(draft.Authors);
    story.set_bodygender(static_cast<Proto::GenderType>(draft.Gender));
    story.set_showparentaladvisory(draft.Advisory);
    for (const auto& lang : draft.Languages)
        story.add_enabledlanguages(lang);
    for (auto [x, y] : draft.Wounds) {
        auto* w = story.add_wounds();
        w->set_x(x);
        w->set_y(y);
    }
    auto released = now - std::chrono::duration_cast<std::chrono::system_clock::duration>(
                              std::chrono::duration<double>(draft.ReleasedDaysAgo * 86400.0));
    // The timestamp's seconds field takes whole seconds, so a fraction of a day in the draft is
    // cut to the second.
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(released.time_since_epoch());
    story.mutable_releasetimestamp()->set_seconds(seconds.count());

    auto* table = package.mutable_storieslocalization();
    // Pairs each id suffix with the story field that must hold the full id, so field and table
    // entry cannot drift apart: case0 gets "Story.case0.Title" in both.
    const std::pair<const char*, std::string*> fields[] = {
        {"Title", story.mutable_title()},   {"Text", story.mutable_text()},
        {"Who", story.mutable_who()},       {"Why", story.mutable_why()},
        {"Where", story.mutable_where()},   {"How", story.mutable_how()},
        {"Weapon", story.mutable_weapon()}, {"BodyText", story.mutable_bodytext()},
    };
    for (const auto& [field, idField] : fields) {
        std::string id = prefix + field;
        *idField = id;
        Texts texts;
        for (const auto& lang : draft.Languages) {
            // A draft can supply the title and the case text. The other fields, and languages the
            // draft gives no text for, get a text that names its origin, such as "Who case0 en".
            const Texts* given = std::string(field) == "Title"  ? &draft.Titles
                                 : std::string(field) == "Text" ? &draft.CaseTexts
                                                                : nullptr;
            // The default iterator is a mere placeholder; the check of given below comes first, so
            // it is neither compared nor dereferenced.
            auto it = given ? given->find(lang) : Texts::const_iterator{};
            texts[lang] = given && it != given->end()
                              ? it->second
                              : std::string(field) + " " + draft.Name + " " + lang;
        }
        AddString(*table, id, texts);
    }
    return story;
}

// The rows differ in their languages on purpose of use: Button.Stories has French, Button.Quit has
// none, so a test in French meets ids without a text of its own.
Proto::Gloamwick MakeAppStrings() {
    Proto::Gloamwick package;
    auto& t = *package.mutable_applocalization();
    const std::pair<const char*, Texts> rows[] = {
        {"Label.Loading", {{"en", "Loading…"}, {"de", "Wird geladen…"}, {"fr", "Chargement…"}}},
        {"Menu.Title", {{"en", "Gloamwick"}, {"de", "Gloamwick"}}},
        {"Menu.Tagline", {{"en", "Crime stories"}, {"de", "Kriminalgeschichten"}}},
        {"Menu.Language", {{"en", "Language"}, {"de", "Sprache"}, {"fr", "Langue"}}},
        {"Button.Stories", {{"en", "Stories"}, {"de", "Geschichten"}, {"fr", "Histoires"}}},
        {"Button.RandomStory", {{"en", "Random story"}, {"de", "Zufällige Geschichte"}}},
        {"Button.Quit", {{"en", "Quit"}, {"de", "Beenden"}}},
        {"Stories.Title", {{"en", "Case files"}, {"de", "Fallakten"}}},
        {"Stories.Empty", {{"en", "No stories"}, {"de", "Keine Geschichten"}}},
        {"Button.Back", {{"en", "Back"}, {"de", "Zurück"}}},
        {"Tag.New", {{"en", "New"}, {"de", "Neu"}}},
        {"Tag.Played", {{"en", "Played"}, {"de", "Gespielt"}}},
        {"Tag.ParentalAdvisory", {{"en", "16+"}, {"de", "16+"}}},
        {"Button.EndStory", {{"en", "End story"}, {"de", "Geschichte beenden"}}},
        {"EndStory.Question", {{"en", "Mark as played?"}, {"de", "Als gespielt markieren?"}}},
    };
    for (const auto& [id, texts] : rows)
        AddString(t, id, texts);
    return package;
}

}  // namespace GW::Test

#include <nlohmann/json.hpp>

#include "app/Analytics.h"
#include "content/ContentManager.h"
#include "engine/GameObject.h"
#include "engine/Platform.h"
#include "engine/ui/Button.h"
#include "platform/AnalyticsClient.h"
#include "scenes/Scenes.h"
#include "settings/AppSettings.h"

namespace GW::Test {

// A fixed instant, so story ages come out the same on every run and in every frame. Drafts must be
// dated from it too, as it is the clock the app reads.
std::chrono::system_clock::time_point ScreenWorld::Now() {
    // 2026-12-22T12:00:00Z
    return std::chrono::system_clock::time_point(std::chrono::seconds(1797940800));
}

// An argument left empty installs no override for that package.
ScreenWorld::ScreenWorld(std::optional<Proto::Gloamwick> content,
                         std::optional<Proto::Gloamwick> appStrings) {
    Engine::Platform::SetUtcClock([] { return Now(); });
    if (content)
        InstallContentPackage(*content);
    if (appStrings)
        InstallAppLocalizationPackage(*appStrings);
    auto& rt = m_world.Runtime();
    RegisterScenes(rt);
    // What the loader scene holds: the services that are not created on access.
    rt.CreateObject("AppSettings")->AddComponent<AppSettings>();
    rt.CreateObject("Analytics")->AddComponent<Analytics>();
    // The content service loads the packages in its start step, before any screen asks.
    rt.Get<ContentManager>();
    // Runs the start steps of the services created above.
    m_world.Frame();
}

// Counts loads instead of comparing scene indices, so reopening the scene that is already active
// is waited for as well.
void ScreenWorld::Open(int scene) {
    int loads = Runtime().SceneLoadCount();
    Runtime().LoadScene(scene);
    m_world.FramesUntil([&] { return Runtime().SceneLoadCount() > loads; }, 10);
    // The new screen starts in the next frame.
    m_world.Frame();
}

// For scene changes the app starts itself, such as after a tap. It compares indices, so it
// succeeds at once if the scene is already active; after 300 frames without it the result is
// false.
bool ScreenWorld::WaitForScene(int scene) {
    bool ok = m_world.FramesUntil([&] { return Runtime().ActiveSceneIndex() == scene; }, 300);
    m_world.Frame();
    return ok;
}

// Clicks the button directly, without pointer events or a hit test, so a tap that works does not
// prove that a pointer could reach the button.
bool ScreenWorld::Tap(std::string_view name) {
    auto* button = Find<Engine::Button>(name);
    if (!button)
        return false;
    button->Click();
    m_world.Frame();
    return true;
}

// Goes through the input queue like a real key, so the focused control and the screen handle it in
// the frame that follows.
void ScreenWorld::PressBack() {
    Runtime().GetInput().QueueKey(Engine::Key::Back);
    m_world.Frame();
}

std::vector<std::string> ScreenWorld::EventNames() const {
    std::vector<std::string> names;
    for (const auto& json : m_world.Runtime().Get<AnalyticsClient>().QueuedEvents()) {
        // With exceptions off, malformed JSON yields a discarded value, which is not an object and
        // is skipped below.
        auto event = nlohmann::json::parse(json, nullptr, false);
        if (event.is_object() && event.contains("name"))
            names.push_back(event["name"].get<std::string>());
    }
    return names;
}

}  // namespace GW::Test
