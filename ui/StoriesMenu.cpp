#include "ui/StoriesMenu.h"

#include <algorithm>

#include "app/GameSceneManager.h"
#include "content/ContentManager.h"
#include "engine/GameObject.h"
#include "engine/Runtime.h"
#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollView.h"
#include "proto/Stories.pb.h"
#include "ui/StoryMenuEntry.h"

namespace GW {

namespace {
Engine::ScrollView* ScrollOf(Engine::ListView* list) {
    return list ? list->GetComponent<Engine::ScrollView>() : nullptr;
}
}  // namespace

bool StoriesMenu::IsStoryLanguageEnabled(const Proto::Story& story, std::string_view lang) {
    return ContentManager::IsStoryLanguageEnabled(story, lang);
}

void StoriesMenu::Start() {
    GetRuntime().SetTargetFrameRate(TARGET_FPS);
    // Stories played since the last sort leave the front group of new ones.
    GetRuntime().Get<ContentManager>().SortStories();
    Fill();
    // Back at the place the list was left, unless the language changed since: then the list
    // holds other stories.
    auto& place = GetRuntime().Get<GameSceneManager>().ListPlace;
    if (place.Language == m_language)
        for (auto* list : {m_listPortrait, m_listLandscape})
            if (auto* scroll = ScrollOf(list))
                scroll->RestoreOffset(place.Offset);
}

void StoriesMenu::Fill() {
    auto& content = GetRuntime().Get<ContentManager>();
    m_rows.clear();
    m_language = content.CurrentLanguage();
    for (const auto& story : content.Stories())
        if (story && IsStoryLanguageEnabled(*story, m_language))
            m_rows.push_back(StoryRow{story, {}});
    for (auto* note : {m_emptyNotePortrait, m_emptyNoteLandscape})
        if (note)
            note->SetActive(m_rows.empty());
    for (auto* list : {m_listPortrait, m_listLandscape})
        if (list)
            list->Reload();
}

void StoriesMenu::Update() {
    // Another language offers other stories, with other titles: the list starts again at the top.
    if (GetRuntime().Get<ContentManager>().CurrentLanguage() != m_language) {
        Fill();
        for (auto* list : {m_listPortrait, m_listLandscape})
            if (auto* scroll = ScrollOf(list))
                scroll->RestoreOffset(0);
    }
    KeepPlace();
    if (GetRuntime().GetInput().GetBackKeyDown())
        BackToMainMenu();
}

const StoryRow& StoriesMenu::Row(size_t index) {
    StoryRow& row = m_rows[index];
    if (row.Read)
        return row;
    // One visit to the content service per story and list, whatever scrolls past how often.
    row.Read = true;
    const Proto::Story& story = *row.Story;
    auto& content = GetRuntime().Get<ContentManager>();
    row.Title = content.GetStoryLocalization(story.title());
    row.Advisory = story.showparentaladvisory();
    row.Played = content.IsStoryPlayed(story);
    row.New = !row.Played && content.IsNewStory(story);
    return row;
}

void StoriesMenu::Prepare(Engine::GameObject& row) {
    auto* entry = row.GetComponent<StoryMenuEntry>();
    auto* button = row.GetComponent<Engine::Button>();
    if (entry && button)
        button->AddListener([this, entry] { OpenStory(entry->Story()); });
}

void StoriesMenu::Bind(Engine::GameObject& row, size_t index) {
    if (auto* entry = row.GetComponent<StoryMenuEntry>())
        entry->Show(Row(index), index);
}

std::string StoriesMenu::ItemId(size_t index) const {
    const auto& story = m_rows[index].Story;
    return story && story->has_id() ? story->id().value() : std::string();
}

Engine::ScrollView* StoriesMenu::ShownList() const {
    for (auto* list : {m_listPortrait, m_listLandscape})
        if (list && list->IsActiveAndEnabled())
            return ScrollOf(list);
    return nullptr;
}

void StoriesMenu::KeepPlace() {
    Engine::ScrollView* shown = ShownList();
    if (!shown)
        return;
    // The hidden layout takes the shown one's place when the screen turns; the entries have the
    // same heights in both, so the same stories stay in view.
    float offset = shown->Offset();
    for (auto* list : {m_listPortrait, m_listLandscape})
        if (auto* scroll = ScrollOf(list); scroll && scroll != shown && scroll->Offset() != offset)
            scroll->RestoreOffset(offset);
    auto& place = GetRuntime().Get<GameSceneManager>().ListPlace;
    place.Offset = std::max(0.f, offset);
    if (place.Language != m_language)
        place.Language = m_language;
}

void StoriesMenu::OpenStory(std::shared_ptr<const Proto::Story> story) {
    GetRuntime().Get<GameSceneManager>().LoadStory(std::move(story));
}

void StoriesMenu::BackToMainMenu() {
    GetRuntime().Get<GameSceneManager>().LoadMainMenu();
}

}  // namespace GW
