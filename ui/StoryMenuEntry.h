#pragma once

#include <cstddef>
#include <memory>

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
struct StoryRow;

// One row of the story list: title and its shadow, authors, the advisory, new and played tags,
// and a background that tells played stories apart. The list binds it to one story after another
// as it scrolls.
class StoryMenuEntry : public Engine::Cloneable<StoryMenuEntry> {
public:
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

    // Shows the story of the list's item `index`.
    void Show(const StoryRow& row, size_t index);
    const std::shared_ptr<const Proto::Story>& Story() const { return m_story; }
    size_t Index() const { return m_index; }

    void OnCloned(const Engine::CloneMap& map) override;
    void Describe(nlohmann::json& out) const override;

private:
    std::shared_ptr<const Proto::Story> m_story;
    size_t m_index = 0;
};

}  // namespace GW
