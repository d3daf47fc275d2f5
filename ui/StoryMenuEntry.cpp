/*
 * Fills one entry of the story list and keeps its tag captions in the current language. A copy
 * first takes the template's pointers, then OnCloned turns them to its own parts, and Awake
 * registers it for language changes. InitializeWithStory writes the texts and picks tags and
 * background, building a tag's contents through ShowTag when it is first needed.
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

namespace GW {

// m_languageChanged is left out on purpose, as its handler is bound to the other entry. A new
// field must be added to this list by hand, and to OnCloned as well if it points inside the entry.
StoryMenuEntry::StoryMenuEntry(const StoryMenuEntry& other)
    : Cloneable(other),
      m_title(other.m_title),
      m_titleShadow(other.m_titleShadow),
      m_authors(other.m_authors),
      m_parentalAdvisoryTag(other.m_parentalAdvisoryTag),
      m_newTag(other.m_newTag),
      m_playedTag(other.m_playedTag),
      m_backgroundImage(other.m_backgroundImage),
      m_normalBackgroundSprite(other.m_normalBackgroundSprite),
      m_playedBackgroundSprite(other.m_playedBackgroundSprite),
      m_parentalAdvisoryTagLook(other.m_parentalAdvisoryTagLook),
      m_newTagLook(other.m_newTagLook),
      m_playedTagLook(other.m_playedTagLook),
      m_story(other.m_story) {}

void StoryMenuEntry::InitializeWithStory(std::shared_ptr<const Proto::Story> story) {
    m_story = std::move(story);
    // A null story is stored, but the texts and tags keep what they last showed.
    if (!m_story)
        return;
    auto* content = &GetRuntime().Get<ContentManager>();
    std::string title = content->GetStoryLocalization(m_story->title());
    if (m_title)
        m_title->SetText(title);
    if (m_titleShadow)
        m_titleShadow->SetText(title);
    // The authors line is shown as it stands in the package, in every language.
    if (m_authors)
        m_authors->SetText(m_story->authors());
    ShowTag(m_parentalAdvisoryTag, m_parentalAdvisoryTagLook, m_story->showparentaladvisory());
    bool played = content && content->IsStoryPlayed(*m_story);
    // Played wins over new: a story that is both shows the played tag alone.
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
    // A tag that already has a child or an image is left as it is, so entries bound again and
    // again do not pile up copies. A hidden, unbuilt tag stays empty.
    if (show && look && !built) {
        for (const auto& component : look->Components())
            if (auto* image = dynamic_cast<const Engine::Image*>(component.get()))
                tag->AddComponent<Engine::Image>(*image);
        for (size_t i = 0; i < look->ChildCount(); ++i)
            tag->GetRuntime().Instantiate(*look->Child(i), tag);
    }
    tag->SetActive(show);
}

void StoryMenuEntry::Awake() {
    // The handler captures this entry, so every copy needs a registration of its own.
    m_languageChanged = GetRuntime().Get<ContentManager>().LanguageChangedEvent +=
        [this](const std::string& lang) { OnLanguageChanged(lang); };
}

void StoryMenuEntry::OnLanguageChanged(const std::string&) {
    std::vector<AppLocalizedTextBehaviour*> texts;
    for (auto* tag : {m_parentalAdvisoryTag, m_newTag, m_playedTag})
        if (tag)
            tag->GetComponentsInChildren(texts, true);
    // Texts that subscribe themselves are skipped, as they would otherwise refresh twice. Tags not
    // built yet have no caption to update.
    for (auto* text : texts)
        if (!text->m_subscribes)
            text->Refresh();
}

// The looks are not remapped because they lie outside the entry and are shared by all copies.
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
