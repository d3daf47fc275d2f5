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
    if (auto* rt = Engine::Runtime::Current())
        rt->SetTargetFrameRate(TARGET_FPS);
    auto* content = ContentManager::Instance();
    if (!content)
        return;
    // Stories played since the last sort leave the front group of new ones.
    content->SortStories();
    Fill();
    // Back at the place the list was left, unless the language changed since: then the list
    // holds other stories.
    auto* scenes = GameSceneManager::Instance();
    if (scenes && scenes->ListPlace.Language == m_language)
        for (auto* list : {m_listPortrait, m_listLandscape})
            if (auto* scroll = ScrollOf(list))
                scroll->RestoreOffset(scenes->ListPlace.Offset);
}

void StoriesMenu::Fill() {
    auto* content = ContentManager::Instance();
    m_rows.clear();
    m_language = content ? content->CurrentLanguage() : std::string();
    if (content)
        for (const auto& story : content->Stories())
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
    auto* content = ContentManager::Instance();
    if (content && content->CurrentLanguage() != m_language) {
        Fill();
        for (auto* list : {m_listPortrait, m_listLandscape})
            if (auto* scroll = ScrollOf(list))
                scroll->RestoreOffset(0);
    }
    KeepPlace();
    auto* rt = Engine::Runtime::Current();
    if (rt && rt->GetInput().GetBackKeyDown())
        BackToMainMenu();
}

const StoryRow& StoriesMenu::Row(size_t index) {
    StoryRow& row = m_rows[index];
    if (row.Read)
        return row;
    // One visit to the content service per story and list, whatever scrolls past how often.
    row.Read = true;
    const Proto::Story& story = *row.Story;
    auto* content = ContentManager::Instance();
    row.Title = content ? content->GetStoryLocalization(story.title()) : story.title();
    row.Advisory = story.showparentaladvisory();
    row.Played = content && content->IsStoryPlayed(story);
    row.New = content && !row.Played && content->IsNewStory(story);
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
    if (auto* scenes = GameSceneManager::Instance()) {
        scenes->ListPlace.Offset = std::max(0.f, offset);
        if (scenes->ListPlace.Language != m_language)
            scenes->ListPlace.Language = m_language;
    }
}

void StoriesMenu::OpenStory(std::shared_ptr<const Proto::Story> story) {
    if (auto* scenes = GameSceneManager::Instance())
        scenes->LoadStory(std::move(story));
}

void StoriesMenu::BackToMainMenu() {
    if (auto* scenes = GameSceneManager::Instance())
        scenes->LoadMainMenu();
}

}  // namespace GW
