#include "ui/StoriesMenu.h"

#include <algorithm>

#include "app/GameSceneManager.h"
#include "content/ContentManager.h"
#include "engine/GameObject.h"
#include "engine/Runtime.h"
#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollView.h"
#include "ui/StoryMenuEntry.h"

namespace GW {

bool StoriesMenu::IsStoryLanguageEnabled(const Proto::Story& story, std::string_view lang) {
    return ContentManager::IsStoryLanguageEnabled(story, lang);
}

void StoriesMenu::Start() {
    GetRuntime().SetTargetFrameRate(TARGET_FPS);
    auto* content = &GetRuntime().Get<ContentManager>();
    // Stories played since the last sort leave the front group of new ones.
    content->SortStories();
    const auto stories = content->Stories();
    const std::string lang = content->CurrentLanguage();
    bool any = false;
    for (const auto& story : stories) {
        if (!story || !IsStoryLanguageEnabled(*story, lang))
            continue;
        any = true;
        CreateStory(story, m_storiesParentLandscape);
        CreateStory(story, m_storiesParentPortrait);
    }
    for (auto* note : {m_emptyNotePortrait, m_emptyNoteLandscape})
        if (note)
            note->SetActive(!any);
    // Back at the place the list was left, unless the language changed since: then the list
    // holds other stories.
    m_language = lang;
    auto* scenes = &GetRuntime().Get<GameSceneManager>();
    if (scenes->ListPlace.Language == lang)
        for (auto* list : {m_scrollPortrait, m_scrollLandscape})
            if (list)
                list->RestoreOffset(scenes->ListPlace.Offset);
}

void StoriesMenu::Update() {
    KeepPlace();
    if (GetRuntime().GetInput().GetBackKeyDown())
        BackToMainMenu();
}

Engine::ScrollView* StoriesMenu::ShownList() const {
    for (auto* list : {m_scrollPortrait, m_scrollLandscape})
        if (list && list->IsActiveAndEnabled())
            return list;
    return nullptr;
}

void StoriesMenu::KeepPlace() {
    Engine::ScrollView* shown = ShownList();
    if (!shown)
        return;
    // The hidden layout takes the shown one's place when the screen turns; the entries have the
    // same heights in both, so the same stories stay in view.
    float offset = shown->Offset();
    for (auto* list : {m_scrollPortrait, m_scrollLandscape})
        if (list && list != shown && list->Offset() != offset)
            list->RestoreOffset(offset);
    auto& place = GetRuntime().Get<GameSceneManager>().ListPlace;
    place.Offset = std::max(0.f, offset);
    if (place.Language != m_language)
        place.Language = m_language;
}

void StoriesMenu::CreateStory(const std::shared_ptr<const Proto::Story>& story,
                              Engine::RectTransform* parentRoot) {
    if (!m_storyEntryTemplate || !parentRoot)
        return;
    Engine::GameObject* copy = GetRuntime().Instantiate(*m_storyEntryTemplate, parentRoot->Owner());
    if (!copy)
        return;
    auto* entry = copy->GetComponent<StoryMenuEntry>();
    if (entry)
        entry->InitializeWithStory(story);
    auto* button = copy->GetComponent<Engine::Button>();
    if (!button)
        return;
    // Two pointers fit the listener's own storage; the story's shared pointer would not, and
    // tens of thousands of entries would each allocate for it. The entry is the button's sibling
    // and lives exactly as long.
    if (entry)
        button->AddListener([this, entry] { OpenStory(entry->Story()); });
    else
        button->AddListener([this, story] { OpenStory(story); });
}

void StoriesMenu::OpenStory(std::shared_ptr<const Proto::Story> story) {
    GetRuntime().Get<GameSceneManager>().LoadStory(std::move(story));
}

void StoriesMenu::BackToMainMenu() {
    GetRuntime().Get<GameSceneManager>().LoadMainMenu();
}

}  // namespace GW
