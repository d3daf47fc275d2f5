// The story list: a header with the back control and the heading over a scrolling column of case
// files. Both layouts get the same list; landscape keeps the column at a readable width.
#include "engine/GameObject.h"
#include "engine/Runtime.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "engine/ui/ListView.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollView.h"
#include "scenes/Scenes.h"
#include "scenes/ScreenKit.h"
#include "ui/StoriesMenu.h"
#include "ui/StoryMenuEntry.h"

namespace GW {

namespace {

using namespace Kit;
using Engine::GameObject;

constexpr float ENTRY_HEIGHT = 148;
constexpr float HEADER_HEIGHT = 96;

// A ribbon, stamp or badge: the sprite with its localized word inside the sprite's label area.
GameObject* AddTag(GameObject* entry, const std::string& name, const std::string& sprite,
                   const std::string& stringId, float textLeft, float textRight,
                   Engine::Color textColor) {
    auto* tag = Node(name, entry);
    AddImage(tag, sprite)->RaycastTarget = false;
    AddLocalizedText(Stretch(Node("Text", tag), textLeft, 2, textRight, 2), stringId,
                     {SansFont(), 15, textColor, Engine::HorizontalAlignment::Center,
                      Engine::VerticalAlignment::Middle, false});
    return tag;
}

// One list row. It waits under an inactive holder; each list copies it for the rows it shows.
GameObject* BuildEntryTemplate(GameObject* holder) {
    auto* entry = Node("StoryEntry", holder);
    Place(entry, {0.5f, 1}, {0.5f, 1}, {0, 0}, {500, ENTRY_HEIGHT});
    auto* background = AddImage(entry, "UI/EntryBackground");
    // The hover and pressed looks light a frame over the card, so that the played background
    // still shows under them.
    auto* highlight = AddImage(Stretch(Node("Highlight", entry)), "UI/EntryHighlight");
    highlight->RaycastTarget = false;
    auto* button = entry->AddComponent<Engine::Button>();
    button->TargetGraphic = highlight;
    button->NormalColor = Engine::Color{255, 255, 255, 0};
    button->HighlightedColor = Engine::Color{255, 255, 255, 255};
    button->PressedColor = Engine::Color{150, 140, 120, 255};
    button->RefreshLook();
    auto* story = entry->AddComponent<StoryMenuEntry>();
    story->m_backgroundImage = background;
    story->m_normalBackgroundSprite = Engine::Sprite("UI/EntryBackground");
    story->m_playedBackgroundSprite = Engine::Sprite("UI/EntryBackgroundAlt");

    TextStyle title{SerifFont(),
                    27,
                    Colors::PAPER,
                    Engine::HorizontalAlignment::Left,
                    Engine::VerticalAlignment::Top,
                    true,
                    0.95f};
    TextStyle shadow = title;
    shadow.Color = Colors::SHADOW;
    // The shadow sits one step right and down of the title and is drawn first.
    story->m_titleShadow =
        AddText(Stretch(Node("TitleShadow", entry), 50, 20, 124, 46), "", shadow);
    story->m_title = AddText(Stretch(Node("Title", entry), 48, 18, 126, 48), "", title);
    story->m_authors =
        AddText(Place(Node("Authors", entry), {0, 0}, {0, 0}, {48, 24}, {330, 26}), "",
                {SansFont(), 16, Colors::BRASS, Engine::HorizontalAlignment::Left,
                 Engine::VerticalAlignment::Bottom, false});

    story->m_newTag = Place(AddTag(entry, "NewTag", "UI/TagNew", "Tag.New", 6, 14, Colors::PAPER),
                            {1, 1}, {1, 1}, {-14, -18}, {96, 32});
    story->m_playedTag =
        Place(AddTag(entry, "PlayedTag", "UI/TagPlayed", "Tag.Played", 30, 8, Colors::STAMP_GREEN),
              {1, 1}, {1, 1}, {-14, -18}, {96, 32});
    story->m_parentalAdvisoryTag = Place(AddTag(entry, "AdvisoryTag", "UI/TagAdvisory",
                                                "Tag.ParentalAdvisory", 6, 6, Colors::INK_DEEP),
                                         {1, 0}, {1, 0}, {-14, 16}, {96, 32});
    return entry;
}

struct ListParts {
    GameObject* root;
    Engine::ListView* list;
    GameObject* emptyNote;
};

ListParts BuildLayout(Engine::Runtime& runtime, const std::string& name, bool landscape,
                      StoriesMenu* menu, const GameObject* entryTemplate) {
    auto* root = LayoutRoot(runtime, name);
    AddBackground(root, landscape ? "UI/BackgroundLandscape" : "UI/Background");

    // The list column: the whole width in portrait, a readable measure in landscape.
    const float columnWidth = landscape ? 660.f : 540.f;
    auto* column = Node("Column", root);
    RectOf(column)->SetAnchors({0.5f, 0}, {0.5f, 1});
    RectOf(column)->SetSizeDelta({columnWidth, 0});

    auto* header = Node("Header", column);
    RectOf(header)->SetAnchors({0, 1}, {1, 1});
    RectOf(header)->SetPivot({0.5f, 1});
    RectOf(header)->SetSizeDelta({0, HEADER_HEIGHT});
    Place(AddIconButton(header, "BackToMainMenu", "UI/Back", [menu] { menu->BackToMainMenu(); })
              ->Owner(),
          {0, 0.5f}, {0, 0.5f}, {14, 0}, {68, 68});
    AddLocalizedText(Stretch(Node("Heading", header), 92, 10, 92, 10), "Stories.Title",
                     {SerifFont(), 34, Colors::BRASS_LIGHT, Engine::HorizontalAlignment::Center,
                      Engine::VerticalAlignment::Middle, false});
    AddImage(Place(Node("Rule", header), {0.5f, 0}, {0.5f, 0}, {0, 0}, {440, 2}), "",
             Engine::Color::Rgb(0xc49a4c, 150));

    // The viewport spans the screen's width below the header, so that the wheel and drags work
    // over the gaps between the cards and over the margins beside the column too.
    auto* view = Stretch(Node("StoryList", root), 0, HEADER_HEIGHT, 0, 0);
    auto* scroll = view->AddComponent<Engine::ScrollView>();
    auto* content = Node("Entries", view);
    RectOf(content)->SetAnchors({0.5f, 1}, {0.5f, 1});
    RectOf(content)->SetPivot({0.5f, 1});
    RectOf(content)->SetSizeDelta({columnWidth - 28, 0});
    scroll->Content = RectOf(content);
    auto* list = view->AddComponent<Engine::ListView>();
    list->Model = menu;
    list->RowTemplate = entryTemplate;
    list->Spacing = 14;
    list->PaddingTop = 14;
    list->PaddingBottom = 24;

    auto* empty = Place(Node("EmptyNote", column), {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 40}, {440, 120});
    AddLocalizedText(empty, "Stories.Empty",
                     {SerifFont(), 24, Colors::PAPER_DIM, Engine::HorizontalAlignment::Center,
                      Engine::VerticalAlignment::Middle, true});
    empty->SetActive(false);
    return {root, list, empty};
}

}  // namespace

void BuildStoriesMenuScene(Engine::Runtime& runtime) {
    AddFontsFallbackManager(runtime);
    auto* screen = runtime.CreateObject("StoriesMenu");
    auto* menu = screen->AddComponent<StoriesMenu>();
    auto* templates = runtime.CreateObject("Templates");
    templates->SetActive(false);
    const GameObject* entry = BuildEntryTemplate(Node("Holder", templates));
    auto portrait = BuildLayout(runtime, "Portrait", false, menu, entry);
    auto landscape = BuildLayout(runtime, "Landscape", true, menu, entry);

    menu->m_listPortrait = portrait.list;
    menu->m_listLandscape = landscape.list;
    menu->m_emptyNotePortrait = portrait.emptyNote;
    menu->m_emptyNoteLandscape = landscape.emptyNote;
    AddLayoutSwitcher(screen, portrait.root, landscape.root);
}

}  // namespace GW
