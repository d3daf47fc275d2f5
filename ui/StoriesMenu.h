#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Component.h"
#include "engine/ui/ListView.h"

namespace Engine {
class GameObject;
class ScrollView;
}  // namespace Engine

namespace GW {
namespace Proto {
class Story;
}

// What one entry of the story list shows, read from the content service once per story, the
// first time its entry is bound.
struct StoryRow {
    std::shared_ptr<const Proto::Story> Story;
    std::string Title;
    bool Read = false;
    bool Advisory = false, New = false, Played = false;
};

// The story list screen: one entry per story offered in the current language, in the content
// service's order, in both layouts. Each layout's list holds rows for the entries in view only and
// binds them to the stories as it scrolls. A tap opens the story; back returns to the main menu.
class StoriesMenu : public Engine::Component, public Engine::ListModel {
public:
    static constexpr int TARGET_FPS = 30;

    // Set in the scene's setup: the two layouts' lists (each on its scroll view's object; the
    // place is kept across a turn and when coming back). Either may be empty.
    Engine::ListView* m_listPortrait = nullptr;
    Engine::ListView* m_listLandscape = nullptr;
    // Shown when no story is offered in the current language; may be left empty.
    Engine::GameObject* m_emptyNotePortrait = nullptr;
    Engine::GameObject* m_emptyNoteLandscape = nullptr;

    void OpenStory(std::shared_ptr<const Proto::Story> story);
    void BackToMainMenu();

    // Whether the list offers the story in lang; the content service filters random picks the same
    // way.
    static bool IsStoryLanguageEnabled(const Proto::Story& story, std::string_view lang);

    // The list's model: the stories offered, and a row's texts and tags.
    size_t ItemCount() const override { return m_rows.size(); }
    void Prepare(Engine::GameObject& row) override;
    void Bind(Engine::GameObject& row, size_t index) override;
    std::string ItemId(size_t index) const override;
    // The entry's texts and tags of a story in the list.
    const StoryRow& Row(size_t index);

protected:
    void Start() override;
    void Update() override;

private:
    // The list that is shown, and the place it is scrolled to.
    Engine::ScrollView* ShownList() const;
    void KeepPlace();
    // Takes the stories offered in the current language into the model.
    void Fill();

    std::vector<StoryRow> m_rows;
    std::string m_language;
};

}  // namespace GW
