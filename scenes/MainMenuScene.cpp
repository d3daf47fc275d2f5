// The main menu: emblem, title and tagline, the language list, and the three actions.
// Portrait stacks everything in one centred column; landscape puts the emblem on the left and
// the controls on the right.
#include "engine/GameObject.h"
#include "engine/Runtime.h"
#include "engine/ui/Button.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "engine/ui/RectTransform.h"
#include "scenes/Scenes.h"
#include "scenes/ScreenKit.h"
#include "ui/LanguageNames.h"
#include "ui/MainMenu.h"

namespace GW {

namespace {

using namespace Kit;
using Engine::GameObject;
using Engine::Vec2;

// Places children of a column top to bottom from a start height (y up, from the anchor).
struct Column {
    GameObject* parent;
    float y;
    GameObject* Add(GameObject* object, float width, float height, float gapAfter) {
        Place(object, {0.5f, 0.5f}, {0.5f, 1}, {0, y}, {width, height});
        y -= height + gapAfter;
        return object;
    }
};

void AddBrand(Column& column, float logoSize) {
    auto* logo =
        AddImage(column.Add(Node("Logo", column.parent), logoSize, logoSize, 10), "UI/Logo");
    logo->PreserveAspect = true;
    AddLocalizedText(column.Add(Node("Title", column.parent), 460, 76, 0), "Menu.Title",
                     {SerifFont(), 58, Colors::BRASS_LIGHT, Engine::HorizontalAlignment::Center,
                      Engine::VerticalAlignment::Middle, false});
    AddLocalizedText(column.Add(Node("Tagline", column.parent), 480, 64, 0), "Menu.Tagline",
                     {SerifFont(), 21, Colors::PAPER_DIM, Engine::HorizontalAlignment::Center,
                      Engine::VerticalAlignment::Top, true});
}

Engine::Dropdown* AddLanguageList(Column& column, const std::string& name, MainMenu* menu,
                                  bool portrait) {
    AddLocalizedText(column.Add(Node("LanguageCaption", column.parent), 300, 28, 6),
                     "Menu.Language",
                     {SansFont(), 17, Colors::BRASS, Engine::HorizontalAlignment::Center,
                      Engine::VerticalAlignment::Middle, false});
    auto* object = column.Add(Node(name, column.parent), 300, MIN_TOUCH_HEIGHT, 30);
    AddImage(object, "UI/Dropdown");
    auto* dropdown = object->AddComponent<Engine::Dropdown>();
    auto* caption =
        AddText(Stretch(Node("Caption", object), 18, 4, 66, 4), "",
                {LanguageNamesFont(), 24, Colors::PAPER, Engine::HorizontalAlignment::Left,
                 Engine::VerticalAlignment::Middle, false});
    dropdown->CaptionText = caption;
    dropdown->ItemFont = LanguageNamesFont();
    dropdown->ItemFontSize = 22;
    // Each option as high as a thumb needs (an item is 2 units lower than its slot); the
    // sixteen scroll where they do not fit above the control.
    dropdown->ItemHeight = MIN_TOUCH_HEIGHT + 2;
    std::vector<Engine::Dropdown::OptionData> options;
    for (const auto& code : OfferedLanguages())
        options.push_back({code, {}});
    dropdown->SetOptions(std::move(options));
    if (portrait)
        dropdown->AddListener([menu](int index) { menu->OnLanguageChangePortrait(index); });
    else
        dropdown->AddListener([menu](int index) { menu->OnLanguageChangeLandscape(index); });
    object->AddComponent<LanguageNameCaptions>()->m_dropdown = dropdown;
    return dropdown;
}

void AddActions(Column& column, MainMenu* menu, float gapAfter) {
    column.Add(AddTextButton(column.parent, "OpenStoriesMenu", "Button.Stories",
                             [menu] { menu->OpenStoriesMenu(); })
                   ->Owner(),
               360, 88, 18);
    column.Add(AddTextButton(
                   column.parent, "OpenRandomStory", "Button.RandomStory",
                   [menu] { menu->OpenRandomStory(); }, "UI/Dice")
                   ->Owner(),
               360, 88, 18);
    column.Add(AddTextButton(column.parent, "ExitApp", "Button.Quit", [menu] { menu->ExitApp(); })
                   ->Owner(),
               360, 88, gapAfter);
}

GameObject* BuildPortrait(Engine::Runtime& runtime, MainMenu* menu) {
    auto* root = LayoutRoot(runtime, "Portrait");
    AddBackground(root, "UI/Background");
    // The column is about 860 units tall; centred, it fits 9:16 and 9:19.5 phones alike.
    auto* column = Stretch(Node("Column", root));
    Column c{column, 440};
    AddBrand(c, 210);
    c.y -= 26;
    // The language list comes last: its sixteen options open upwards over the column.
    AddActions(c, menu, 34);
    menu->m_portraitData.m_languagesDropDown = AddLanguageList(c, "LanguagesPortrait", menu, true);
    return root;
}

GameObject* BuildLandscape(Engine::Runtime& runtime, MainMenu* menu) {
    auto* root = LayoutRoot(runtime, "Landscape");
    AddBackground(root, "UI/BackgroundLandscape");
    auto* brand = Node("Brand", root);
    RectOf(brand)->SetAnchors({0, 0}, {0.5f, 1});
    RectOf(brand)->SetSizeDelta({0, 0});
    Column left{brand, 215};
    AddBrand(left, 240);

    auto* controls = Node("Controls", root);
    RectOf(controls)->SetAnchors({0.5f, 0}, {1, 1});
    RectOf(controls)->SetSizeDelta({0, 0});
    Column right{controls, 228};
    menu->m_landscapeData.m_languagesDropDown =
        AddLanguageList(right, "LanguagesLandscape", menu, false);
    AddActions(right, menu, 0);
    return root;
}

}  // namespace

void BuildMainMenuScene(Engine::Runtime& runtime) {
    AddFontsFallbackManager(runtime);
    auto* screen = runtime.CreateObject("MainMenu");
    auto* menu = screen->AddComponent<MainMenu>();
    auto* portrait = BuildPortrait(runtime, menu);
    auto* landscape = BuildLandscape(runtime, menu);
    AddLayoutSwitcher(screen, portrait, landscape);
}

}  // namespace GW
