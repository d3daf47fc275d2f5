#pragma once

#include <memory>

#include "content/ContentManager.h"
#include "engine/Component.h"
#include "engine/ui/Sprite.h"

namespace Engine {
class GameObject;
class Image;
class Label;
}  // namespace Engine

namespace GW {
namespace Proto {
class Story;
}

// One entry of the story list: title and its shadow, authors, the advisory, new and played tags,
// and a background that tells played stories apart. Copied from a template per story.
class StoryMenuEntry : public Engine::Cloneable<StoryMenuEntry> {
public:
    StoryMenuEntry() = default;
    // A copy registers on its own when it wakes.
    StoryMenuEntry(const StoryMenuEntry& other);

    // Set in the template's setup; each may be left empty.
    Engine::Label* m_title = nullptr;
    Engine::Label* m_titleShadow = nullptr;
    Engine::Label* m_authors = nullptr;
    Engine::GameObject* m_parentalAdvisoryTag = nullptr;
    Engine::GameObject* m_newTag = nullptr;
    Engine::GameObject* m_playedTag = nullptr;
    Engine::Image* m_backgroundImage = nullptr;
    Engine::Sprite m_normalBackgroundSprite;
    Engine::Sprite m_playedBackgroundSprite;
    // What each tag looks like (its picture and caption), kept outside the entry. A tag gets a
    // copy of its look the first time it shows: most tags of a long list never do, and their
    // entries then carry an empty object for each.
    const Engine::GameObject* m_parentalAdvisoryTagLook = nullptr;
    const Engine::GameObject* m_newTagLook = nullptr;
    const Engine::GameObject* m_playedTagLook = nullptr;

    void InitializeWithStory(std::shared_ptr<const Proto::Story> story);
    const std::shared_ptr<const Proto::Story>& Story() const { return m_story; }

    void OnCloned(const Engine::CloneMap& map) override;
    void Describe(nlohmann::json& out) const override;

protected:
    // The localized tag texts that do not subscribe themselves follow the language through the
    // entry's one registration.
    void Awake() override;

private:
    void OnLanguageChanged(const std::string& lang);
    void ShowTag(Engine::GameObject* tag, const Engine::GameObject* look, bool show);
    ContentManager::LanguageChangedListeners::Connection m_languageChanged;
    std::shared_ptr<const Proto::Story> m_story;
};

}  // namespace GW
