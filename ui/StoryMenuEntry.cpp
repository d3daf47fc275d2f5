#include "ui/StoryMenuEntry.h"

#include <nlohmann/json.hpp>

#include "content/ContentManager.h"
#include "proto/Stories.pb.h"
#include "engine/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"

namespace GW {

void StoryMenuEntry::InitializeWithStory(std::shared_ptr<const Proto::Story> story) {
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
    if (m_parentalAdvisoryTag)
        m_parentalAdvisoryTag->SetActive(m_story->showparentaladvisory());
    bool played = content && content->IsStoryPlayed(*m_story);
    if (m_newTag)
        m_newTag->SetActive(content && content->IsNewStory(*m_story) && !played);
    if (m_playedTag)
        m_playedTag->SetActive(played);
    if (m_backgroundImage)
        m_backgroundImage->SetSprite(played ? m_playedBackgroundSprite : m_normalBackgroundSprite);
}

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
