#include "ui/StoryMenuEntry.h"

#include <nlohmann/json.hpp>

#include "engine/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "proto/Stories.pb.h"
#include "ui/StoriesMenu.h"

namespace GW {

void StoryMenuEntry::Show(const StoryRow& row, size_t index) {
    m_index = index;
    m_story = row.Story;
    if (m_title)
        m_title->SetText(row.Title);
    if (m_titleShadow)
        m_titleShadow->SetText(row.Title);
    // The authors line is shown as it stands in the package, in every language.
    if (m_authors)
        m_authors->SetText(m_story ? m_story->authors() : std::string());
    for (auto [tag, show] : {std::pair{m_parentalAdvisoryTag, row.Advisory},
                             std::pair{m_newTag, row.New}, std::pair{m_playedTag, row.Played}})
        if (tag)
            tag->SetActive(show);
    if (m_backgroundImage)
        m_backgroundImage->SetSprite(row.Played ? m_playedBackgroundSprite
                                                : m_normalBackgroundSprite);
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
    if (!m_story)
        return;
    out["story"] = m_story->editorname();
    out["index"] = m_index;
    if (m_story->has_id())
        out["id"] = m_story->id().value();
}

}  // namespace GW
