/*
 * Fills one entry of the story list and keeps its tag captions in the current language.
 * InitializeWithStory writes the texts, tags and background from the story and from what the
 * content service knows of it. Awake registers one language listener for the whole entry and
 * OnDestroy removes it; a language change refreshes tag texts only, while the title is written
 * just by InitializeWithStory.
 */
#include "ui/StoryMenuEntry.h"

#include <nlohmann/json.hpp>
#include <vector>

#include "content/ContentManager.h"
#include "engine/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "proto/Stories.pb.h"
#include "ui/AppLocalizedTextBehaviour.h"
#include "ui/ContentService.h"

namespace GW {

void StoryMenuEntry::InitializeWithStory(std::shared_ptr<const Proto::Story> story) {
    // The entry shares ownership, so the story is still there when the list's button listener asks
    // for it through Story(). A null story is stored too, but leaves the labels and tags as they
    // were.
    m_story = std::move(story);
    if (!m_story)
        return;
    auto* content = ContentManager::Instance();
    std::string title =
        content ? content->GetStoryLocalization(m_story->title()) : m_story->title();
    if (m_title)
        m_title->SetText(title);
    if (m_titleShadow)
        m_titleShadow->SetText(title);
    // The authors line is shown as it stands in the package, in every language.
    if (m_authors)
        m_authors->SetText(m_story->authors());
    ShowTag(m_parentalAdvisoryTag, m_parentalAdvisoryTagLook, m_story->showparentaladvisory());
    bool played = content && content->IsStoryPlayed(*m_story);
    // Played overrules new, so the two tags are not shown together. Without a content service
    // neither shows and the normal background is used.
    ShowTag(m_newTag, m_newTagLook, content && content->IsNewStory(*m_story) && !played);
    ShowTag(m_playedTag, m_playedTagLook, played);
    if (m_backgroundImage)
        m_backgroundImage->SetSprite(played ? m_playedBackgroundSprite : m_normalBackgroundSprite);
}

void StoryMenuEntry::ShowTag(Engine::GameObject* tag, const Engine::GameObject* look, bool show) {
    if (!tag)
        return;
    // Built once: the look's picture on the tag itself, its caption as the tag's child, which
    // reads the current language when it wakes.
    const bool built = tag->ChildCount() > 0 || tag->GetComponent<Engine::Image>();
    // A tag that stays hidden is not built, and one without a look is merely switched on or off.
    // Either a picture or a child marks the tag as built, so a look that has just one of them is
    // not copied again.
    if (show && look && !built) {
        for (const auto& component : look->Components())
            if (auto* image = dynamic_cast<const Engine::Image*>(component.get()))
                tag->AddComponent<Engine::Image>(*image);
        for (size_t i = 0; i < look->ChildCount(); ++i)
            tag->GetRuntime().Instantiate(*look->Child(i), tag);
    }
    // Comes after the build, so a tag that is switched on here already holds its picture and
    // caption.
    tag->SetActive(show);
}

void StoryMenuEntry::Awake() {
    if (auto* content = ContentManager::Instance()) {
        content->LanguageChangedEvent +=
            ContentManager::LanguageChangedDelagate(this, &StoryMenuEntry::OnLanguageChanged);
        // Remembers that the registration took place, so OnDestroy has something to remove only in
        // that case.
        m_subscribed = true;
    }
}

void StoryMenuEntry::OnDestroy() {
    if (!m_subscribed)
        return;
    // The delegate names the same object and method as the one added in Awake. Left in place, it
    // would still point at this entry after its destruction.
    if (auto* content = LiveContentManager())
        content->LanguageChangedEvent -=
            ContentManager::LanguageChangedDelagate(this, &StoryMenuEntry::OnLanguageChanged);
}

void StoryMenuEntry::OnLanguageChanged(const std::string&) {
    std::vector<AppLocalizedTextBehaviour*> texts;
    for (auto* tag : {m_parentalAdvisoryTag, m_newTag, m_playedTag})
        if (tag)
            tag->GetComponentsInChildren(texts, true);
    // Texts that subscribe themselves hear of the change on their own and would be refreshed
    // twice. A tag not yet built adds no texts here.
    for (auto* text : texts)
        if (!text->m_subscribes)
            text->Refresh();
}

// Points the copy at its own parts; without this it would write into the template's labels and
// tags. The look pointers are left out because the looks lie outside the entry and are shared by
// the copies.
void StoryMenuEntry::OnCloned(const Engine::CloneMap& map) {
    map.Remap(m_title);
    map.Remap(m_titleShadow);
    map.Remap(m_authors);
    map.Remap(m_parentalAdvisoryTag);
    map.Remap(m_newTag);
    map.Remap(m_playedTag);
    map.Remap(m_backgroundImage);
}

void StoryMenuEntry::Describe(nlohmann::json& out) const {
    if (m_story)
        out["story"] = m_story->editorname();
}

}  // namespace GW
