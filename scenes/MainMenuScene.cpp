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
#include "engine/ui/ScrollView.h"
#include "engine/ui/VerticalLayout.h"
#include "scenes/Scenes.h"
#include "scenes/ScreenKit.h"
#include "ui/AboutPanel.h"
#include "ui/LanguageNames.h"
#include "ui/LayoutHelpers.h"
#include "ui/MainMenu.h"
#include "ui/UsagePrompt.h"

namespace GW {

namespace {

using namespace Kit;
using Engine::GameObject;
using Engine::Vec2;

// Places children of a column top to bottom from a start height (y up, from the anchor).
struct Column {
    GameObject* parent;
    // Top edge of the next child, measured up from the parent's centre; it goes negative below it.
    float y;
    // Hangs the object by its top centre at y, then lowers y by its height and the gap. From y
    // 440, a 210-unit logo with a gap of 10 spans 440 to 230, and the next child starts at 220.
    // The object is returned so that calls can nest.
    GameObject* Add(GameObject* object, float width, float height, float gapAfter) {
        Place(object, {0.5f, 0.5f}, {0.5f, 1}, {0, y}, {width, height});
        y -= height + gapAfter;
        return object;
    }
};

// Lowers the caller's column by logoSize + 150 (10 after the logo, 76 for the title, 64 for the
// tagline). In portrait that takes y from 440 to 80.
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

// The three buttons take 3 * 88 + 2 * 18 = 300 units; gapAfter follows the last one only, so
// landscape, where nothing comes below, passes 0.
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

// The first start's card: the usage switch and "OK", in the emblem's place (the emblem hides
// while it shows), so that it covers none of the controls.
void AddUsagePrompt(GameObject* parent, UsagePrompt* prompt, Vec2 top, Vec2 size) {
    auto* card = Place(Node("UsagePrompt", parent), {0.5f, 0.5f}, {0.5f, 1}, top, size);
    AddImage(card, "UI/Panel");
    auto* stack = card->AddComponent<Engine::VerticalLayout>();
    stack->ControlChildWidth = false;
    stack->FitHeight = false;
    stack->PaddingTop = 18;
    stack->Spacing = 10;
    UsagePrompt::Elements elements;
    elements.Card = card;
    elements.Replaces = parent->Find("Logo");
    auto* toggle = AddCheckButton(
        card, "UsagePromptSwitch", "Settings.ShareUsage", [prompt] { prompt->ToggleSharing(); },
        elements.Check);
    RectOf(toggle->Owner())->SetSizeDelta({size.X - 40, 84});
    auto* ok = AddTextButton(card, "UsagePromptOk", "Button.Ok", [prompt] { prompt->Confirm(); });
    RectOf(ok->Owner())->SetSizeDelta({180, MIN_TOUCH_HEIGHT});
    prompt->m_layouts.push_back(elements);
}

GameObject* BuildPortrait(Engine::Runtime& runtime, MainMenu* menu, UsagePrompt* prompt) {
    auto* root = LayoutRoot(runtime, "Portrait");
    AddBackground(root, "UI/Background");
    // The column is about 860 units tall; centred, it fits 9:16 and 9:19.5 phones alike.
    auto* column = Stretch(Node("Column", root));
    Column c{column, 440};
    AddBrand(c, 210);
    AddUsagePrompt(column, prompt, {0, 440}, {400, 200});
    c.y -= 26;
    // The language list comes last: its sixteen options open upwards over the column.
    AddActions(c, menu, 34);
    menu->m_portraitData.m_languagesDropDown = AddLanguageList(c, "LanguagesPortrait", menu, true);
    return root;
}

GameObject* BuildLandscape(Engine::Runtime& runtime, MainMenu* menu, UsagePrompt* prompt) {
    auto* root = LayoutRoot(runtime, "Landscape");
    AddBackground(root, "UI/BackgroundLandscape");
    auto* brand = Node("Brand", root);
    RectOf(brand)->SetAnchors({0, 0}, {0.5f, 1});
    RectOf(brand)->SetSizeDelta({0, 0});
    Column left{brand, 215};
    AddBrand(left, 240);
    AddUsagePrompt(brand, prompt, {0, 215}, {440, 220});

    auto* controls = Node("Controls", root);
    RectOf(controls)->SetAnchors({0.5f, 0}, {1, 1});
    RectOf(controls)->SetSizeDelta({0, 0});
    Column right{controls, 228};
    menu->m_landscapeData.m_languagesDropDown =
        AddLanguageList(right, "LanguagesLandscape", menu, false);
    AddActions(right, menu, 0);
    return root;
}

// A caption and the label under it that shows a value, both in the panel's column.
Engine::Label* AddFact(GameObject* column, const std::string& name, const std::string& captionId) {
    auto* caption = Node(name + "Caption", column);
    RectOf(caption)->SetSizeDelta({0, 26});
    AddLocalizedText(caption, captionId,
                     {SansFont(), 16, Colors::BRASS, Engine::HorizontalAlignment::Left,
                      Engine::VerticalAlignment::Middle, false});
    auto* value = Node(name, column);
    RectOf(value)->SetSizeDelta({0, 30});
    auto* label = AddText(value, "", {SansFont(), 19, Colors::PAPER});
    value->AddComponent<FitHeightToText>()->PaddingBottom = 4;
    return label;
}

// "Text size": smaller, the size (tap: back to 100 %) and larger, the same steps as Ctrl with
// minus, 0 and plus.
void AddTextSizeRow(GameObject* column, AboutPanel* about) {
    auto* caption = Node("TextSizeCaption", column);
    RectOf(caption)->SetSizeDelta({0, 26});
    AddLocalizedText(caption, "About.TextSize",
                     {SansFont(), 16, Colors::BRASS, Engine::HorizontalAlignment::Left,
                      Engine::VerticalAlignment::Middle, false});
    auto* row = Node("TextSize", column);
    RectOf(row)->SetSizeDelta({0, 72});
    auto button = [row](const char* name, const char* caption, Engine::Vec2 anchor, float width,
                        std::function<void()> onClick) {
        auto* b = AddTextButton(row, name, "", std::move(onClick));
        Place(b->Owner(), anchor, anchor, {0, 0}, {width, 72});
        // A plain sign, the same in every language.
        auto* text = b->Owner()->Find("Caption")->GetComponent<Engine::Label>();
        text->SetText(caption);
        return text;
    };
    button("TextSmaller", "A\u2212", {0, 0.5f}, 120, [about] { about->TextSmaller(); });
    about->m_textSizeText =
        button("TextSizeReset", "100 %", {0.5f, 0.5f}, 180, [about] { about->TextReset(); });
    button("TextLarger", "A+", {1, 0.5f}, 120, [about] { about->TextLarger(); });
}

// The About panel over both layouts, and the control that opens it in the top right corner, where
// neither layout has anything (hidden while the panel is open).
void BuildAbout(Engine::Runtime& runtime, AboutPanel* about) {
    auto* root = LayoutRoot(runtime, "About");
    auto* open = AddIconButton(root, "OpenAbout", "UI/Info", [about] { about->Open(); });
    Place(open->Owner(), {1, 1}, {1, 1}, {-6, -6}, {MIN_TOUCH_HEIGHT, MIN_TOUCH_HEIGHT});

    auto* popup = Stretch(Node("AboutPanel", root));
    AddImage(popup, "", Colors::DIM);
    // As tall as the screen allows and as wide as a phone held upright, so it suits both layouts.
    auto* panel = Node("Panel", popup);
    RectOf(panel)->SetAnchors({0.5f, 0}, {0.5f, 1});
    RectOf(panel)->SetSizeDelta({500, -36});
    AddImage(panel, "", Colors::BRASS);
    AddImage(Stretch(Node("Inside", panel), 2, 2, 2, 2), "", Engine::Color::Rgb(0x10161f));
    AddLocalizedText(Place(Node("Heading", panel), {0, 1}, {0, 1}, {24, -14}, {380, 52}),
                     "About.Title",
                     {SerifFont(), 30, Colors::BRASS_LIGHT, Engine::HorizontalAlignment::Left,
                      Engine::VerticalAlignment::Middle, false});
    auto* close = AddIconButton(panel, "CloseAbout", "UI/Close", [about] { about->Close(); });
    Place(close->Owner(), {1, 1}, {1, 1}, {-6, -6}, {MIN_TOUCH_HEIGHT, MIN_TOUCH_HEIGHT});

    auto* view = Stretch(Node("Scroll", panel), 2, 76, 2, 2);
    auto* scroll = view->AddComponent<Engine::ScrollView>();
    scroll->EndMargin = 12;
    auto* content = Node("Content", view);
    RectOf(content)->SetAnchors({0, 1}, {1, 1});
    RectOf(content)->SetPivot({0.5f, 1});
    RectOf(content)->SetSizeDelta({0, 0});
    auto* column = content->AddComponent<Engine::VerticalLayout>();
    column->PaddingLeft = column->PaddingRight = 24;
    column->PaddingTop = 4;
    column->PaddingBottom = 20;
    column->Spacing = 4;
    scroll->Content = RectOf(content);

    about->m_versionText = AddFact(content, "Version", "About.Version");
    about->m_contentBuildText = AddFact(content, "ContentBuild", "About.ContentBuild");
    about->m_dataFolderText = AddFact(content, "DataFolder", "About.DataFolder");
    RectOf(Node("Spacer", content))->SetSizeDelta({0, 10});
    auto* usage = AddCheckButton(
        content, "UsageSwitch", "Settings.ShareUsage", [about] { about->ToggleUsageSharing(); },
        about->m_usageCheck);
    RectOf(usage->Owner())->SetSizeDelta({0, 84});
    RectOf(Node("Spacer", content))->SetSizeDelta({0, 10});
    AddTextSizeRow(content, about);
    RectOf(Node("Spacer", content))->SetSizeDelta({0, 10});
    about->m_licencesText = AddFact(content, "Licences", "About.Licences");
    about->m_licencesText->SetFontSize(15);
    about->m_licencesText->SetColor(Colors::PAPER_DIM);
    // The licence lines name their authors with their mail addresses, which are not markup.
    about->m_licencesText->SetRichText(false);
    about->m_scroll = scroll;
    about->m_popup = popup;
    about->m_opener = open->Owner();
    popup->SetActive(false);
}

}  // namespace

void BuildMainMenuScene(Engine::Runtime& runtime) {
    AddFontsFallbackManager(runtime);
    auto* screen = runtime.CreateObject("MainMenu");
    auto* menu = screen->AddComponent<MainMenu>();
    auto* prompt = screen->AddComponent<UsagePrompt>();
    auto* portrait = BuildPortrait(runtime, menu, prompt);
    auto* landscape = BuildLandscape(runtime, menu, prompt);
    AddLayoutSwitcher(screen, portrait, landscape);
    auto* about = screen->AddComponent<AboutPanel>();
    about->m_prompt = prompt;
    BuildAbout(runtime, about);
}

}  // namespace GW
