// The story screen: the case card in two layouts, and one overlay shared by both with the top
// bar, the in-story menu panel that slides in from the left, and the end-story popup.
//   Portrait: one scrolling card (title, case text, the five case texts, victim, body text).
//   Landscape: two scrolling cards side by side (the case; the case texts, victim and body).
#include "engine/GameObject.h"
#include "engine/Runtime.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/VerticalLayout.h"
#include "scenes/Scenes.h"
#include "scenes/ScreenKit.h"
#include "ui/LayoutHelpers.h"
#include "ui/Story.h"

namespace GW {

namespace {

using namespace Kit;
using Engine::GameObject;

constexpr float TOP_BAR = 76;
// Between the cards and the screen's edges.
constexpr float MARGIN = 12;
constexpr float FIGURE_W = 200, FIGURE_H = 400;

// A label that grows with its text inside a stacking column.
Engine::Label* AddFlowText(GameObject* column, const std::string& name, const TextStyle& style,
                           float paddingBottom = 4) {
    auto* object = Node(name, column);
    RectOf(object)->SetSizeDelta({0, style.Size * 2});
    auto* label = AddText(object, "", style);
    auto* fit = object->AddComponent<FitHeightToText>();
    fit->PaddingBottom = paddingBottom;
    fit->LineSpacing = style.LineSpacing;
    return label;
}

GameObject* AddHeading(GameObject* column, const std::string& name, const std::string& stringId,
                       const std::string& icon = "") {
    auto* row = Node(name, column);
    RectOf(row)->SetSizeDelta({0, 34});
    float left = 0;
    if (!icon.empty()) {
        auto* image =
            AddImage(Place(Node("Icon", row), {0, 0.5f}, {0, 0.5f}, {0, 0}, {30, 30}), icon);
        image->PreserveAspect = true;
        left = 40;
    }
    AddLocalizedText(Stretch(Node("Text", row), left, 0, 0, 0), stringId,
                     {SansFont(), 16, Colors::BLOOD, Engine::HorizontalAlignment::Left,
                      Engine::VerticalAlignment::Middle, false});
    return row;
}

void AddRule(GameObject* column) {
    auto* rule = Node("Rule", column);
    RectOf(rule)->SetSizeDelta({0, 2});
    AddImage(rule, "", Engine::Color::Rgb(0x9a7b4f, 140));
}

void AddSpacer(GameObject* column, float height) {
    RectOf(Node("Spacer", column))->SetSizeDelta({0, height});
}

// A scrolling paper card; returns the column that its sections stack in. The viewport fills the
// parent and the card sits inside it with side margins, so that the wheel and drags work over
// the margins too; the bottom margin is room below the card at the end of the scroll.
GameObject* AddCard(GameObject* parent, const std::string& name, float marginLeft = MARGIN,
                    float marginRight = MARGIN) {
    auto* view = Stretch(Node(name, parent));
    auto* scroll = view->AddComponent<Engine::ScrollView>();
    scroll->EndMargin = MARGIN;
    auto* content = Node("Card", view);
    RectOf(content)->SetAnchors({0, 1}, {1, 1});
    RectOf(content)->SetPivot({0.5f, 1});
    RectOf(content)->SetSizeDelta({-(marginLeft + marginRight), 0});
    RectOf(content)->SetAnchoredPosition({(marginLeft - marginRight) / 2, 0});
    AddImage(content, "", Colors::CARD);
    auto* layout = content->AddComponent<Engine::VerticalLayout>();
    layout->Spacing = 10;
    layout->PaddingLeft = layout->PaddingRight = 26;
    layout->PaddingTop = 26;
    layout->PaddingBottom = 34;
    scroll->Content = RectOf(content);
    return content;
}

const TextStyle TITLE{
    nullptr, 32,  Colors::SEPIA, Engine::HorizontalAlignment::Left, Engine::VerticalAlignment::Top,
    true,    1.0f};
const TextStyle BODY{
    nullptr, 20,   Colors::SEPIA, Engine::HorizontalAlignment::Left, Engine::VerticalAlignment::Top,
    true,    1.12f};

TextStyle WithFont(TextStyle style, Engine::FontPtr font) {
    style.Font = std::move(font);
    return style;
}

void AddCaseSection(GameObject* column, StoryDataElements& data) {
    data.m_title = AddFlowText(column, "Title", WithFont(TITLE, SerifFont()), 2);
    AddRule(column);
    AddHeading(column, "CaseHeading", "Story.Case");
    data.m_text = AddFlowText(column, "CaseText", WithFont(BODY, SerifFont()), 8);
}

void AddClues(GameObject* column, StoryDataElements& data) {
    struct Clue {
        const char* name;
        const char* stringId;
        const char* icon;
        Engine::Label* StoryDataElements::*field;
    };
    const Clue clues[] = {
        {"Who", "Story.Who", "TicketIcons/Who", &StoryDataElements::m_who},
        {"Why", "Story.Why", "TicketIcons/Why", &StoryDataElements::m_why},
        {"Where", "Story.Where", "TicketIcons/Where", &StoryDataElements::m_where},
        {"How", "Story.How", "TicketIcons/How", &StoryDataElements::m_how},
        {"Weapon", "Story.Weapon", "TicketIcons/Weapon", &StoryDataElements::m_weapon},
    };
    for (const auto& clue : clues) {
        AddHeading(column, std::string(clue.name) + "Heading", clue.stringId, clue.icon);
        data.*clue.field =
            AddFlowText(column, std::string(clue.name) + "Text", WithFont(BODY, SerifFont()), 8);
    }
}

// The victim figure; wound markers become children of its body root.
void AddVictim(GameObject* column, StoryDataElements& data, Story* screen,
               Engine::Vec2 figure = {FIGURE_W, FIGURE_H}) {
    AddHeading(column, "VictimHeading", "Story.Victim");
    auto* figureRow = Node("Victim", column);
    RectOf(figureRow)->SetSizeDelta({0, figure.Y + 8});
    auto* body = Place(Node("BodyRoot", figureRow), {0.5f, 1}, {0.5f, 1}, {0, 0}, figure);
    data.m_genderImage = AddImage(Stretch(Node("Figure", body)), "");
    data.m_genderImage->SetSprite(screen->m_maleSprite);
    data.m_genderImage->PreserveAspect = true;
    data.m_bodyRoot = RectOf(body);
}

void AddBody(GameObject* column, StoryDataElements& data) {
    AddHeading(column, "BodyHeading", "Story.Body");
    data.m_bodytext = AddFlowText(column, "BodyText", WithFont(BODY, SerifFont()), 8);
}

// One marker per wound: pivoted at the splatter's centre, anchored at the figure's top-left
// corner, so a wound's fractions measure from that corner.
GameObject* AddWoundTemplate(GameObject* holder, const std::string& name) {
    auto* marker = Place(Node(name, holder), {0, 1}, {0.5f, 0.5f}, {0, 0}, {34, 34});
    AddImage(marker, "Markers/Wound")->RaycastTarget = false;
    return marker;
}

GameObject* BuildPortrait(Engine::Runtime& runtime, Story* screen, GameObject* templates) {
    auto* root = LayoutRoot(runtime, "Portrait");
    AddBackground(root, "UI/Background");
    auto* column = AddCard(Stretch(Node("Page", root), 0, TOP_BAR, 0, 0), "CaseCard");
    auto& data = screen->m_portraitData;
    AddCaseSection(column, data);
    AddRule(column);
    AddSpacer(column, 4);
    AddClues(column, data);
    AddRule(column);
    AddVictim(column, data, screen);
    AddBody(column, data);
    data.m_woundTemplate = AddWoundTemplate(templates, "WoundPortrait");
    return root;
}

GameObject* BuildLandscape(Engine::Runtime& runtime, Story* screen, GameObject* templates) {
    auto* root = LayoutRoot(runtime, "Landscape");
    AddBackground(root, "UI/BackgroundLandscape");
    auto* page = Stretch(Node("Page", root), 0, TOP_BAR, 0, 0);
    // Three columns that tile the page: the case, the case texts with the body text, and the
    // victim figure. Each column scrolls its card; the gaps between the cards belong to them.
    auto column = [page](const char* name, float from, float to) {
        auto* object = Node(name, page);
        RectOf(object)->SetAnchors({from, 0}, {to, 1});
        RectOf(object)->SetSizeDelta({0, 0});
        return object;
    };
    constexpr float HALF_GAP = MARGIN / 2;
    auto& data = screen->m_landscapeData;
    AddCaseSection(AddCard(column("Left", 0, 0.42f), "CaseCard", MARGIN, HALF_GAP), data);
    auto* clues = AddCard(column("Middle", 0.42f, 0.78f), "CluesCard", HALF_GAP, HALF_GAP);
    AddClues(clues, data);
    AddRule(clues);
    AddBody(clues, data);
    auto* victim = AddCard(column("Right", 0.78f, 1), "VictimCard", HALF_GAP, MARGIN);
    auto* narrow = victim->GetComponent<Engine::VerticalLayout>();
    narrow->PaddingLeft = narrow->PaddingRight = 12;
    narrow->PaddingTop = 14;
    // A little smaller than in portrait, so that the whole figure shows without scrolling.
    AddVictim(victim, data, screen, {180, 360});
    data.m_woundTemplate = AddWoundTemplate(templates, "WoundLandscape");
    return root;
}

// Top bar, menu panel and popup: one of each, placed against the screen's edges so that they
// suit either layout.
void BuildOverlay(Engine::Runtime& runtime, Story* screen) {
    auto* root = LayoutRoot(runtime, "Overlay");

    auto* bar = Node("TopBar", root);
    RectOf(bar)->SetAnchors({0, 1}, {1, 1});
    RectOf(bar)->SetPivot({0.5f, 1});
    RectOf(bar)->SetSizeDelta({0, TOP_BAR - 6});
    auto* toggle = AddTextButton(
        bar, "ToggleInStoryMenu", "Button.Menu", [screen] { screen->ToggleInStoryMenu(); },
        "UI/Back");
    Place(toggle->Owner(), {0, 0.5f}, {0, 0.5f}, {12, 0}, {200, 58});
    auto* icon = RectOf(toggle->Owner()->Find("Icon"));
    // Hidden panel: the arrow points right, towards where the panel comes from.
    icon->SetLocalRotation(180);
    screen->m_showHideMenuButtonIcon = icon;

    // The panel is 475 units wide, anchored at the left edge by its own left edge: at x = -475
    // it is out of sight, at x = -120 its right 355 units show.
    auto* panel = Node("InStoryMenu", root);
    auto* panelRect = RectOf(panel);
    panelRect->SetAnchors({0, 0}, {0, 1});
    panelRect->SetPivot({0, 0.5f});
    panelRect->SetSizeDelta({475, -TOP_BAR});
    panelRect->SetAnchoredPosition({screen->m_storyMenuHiddenX, -TOP_BAR / 2});
    AddImage(panel, "", Engine::Color::Rgb(0x10161f));
    AddImage(Place(Node("Edge", panel), {1, 0.5f}, {1, 0.5f}, {0, 0}, {3, 4000}), "",
             Colors::BRASS);
    auto* inner = Stretch(Node("Content", panel), 120 + 24, 28, 24, 28);
    AddLocalizedText(Place(Node("Heading", inner), {0.5f, 1}, {0.5f, 1}, {0, 0}, {307, 40}),
                     "Menu.Title",
                     {SerifFont(), 28, Colors::BRASS_LIGHT, Engine::HorizontalAlignment::Left,
                      Engine::VerticalAlignment::Middle, false});
    auto* logo =
        AddImage(Place(Node("Logo", inner), {0.5f, 1}, {0.5f, 1}, {0, -64}, {150, 150}), "UI/Logo");
    logo->PreserveAspect = true;
    Place(AddTextButton(inner, "BackToStoriesMenu", "Button.EndStory",
                        [screen] { screen->BackToStoriesMenu(); })
              ->Owner(),
          {0.5f, 1}, {0.5f, 1}, {0, -240}, {300, 76});
    screen->m_storyMenuPanel = panelRect;

    auto* popup = Stretch(Node("EndStoryPopup", root));
    AddImage(popup, "", Colors::DIM);
    auto* box = Place(Node("Panel", popup), {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {480, 400});
    AddImage(box, "UI/Panel");
    AddLocalizedText(Place(Node("Question", box), {0.5f, 1}, {0.5f, 1}, {0, -30}, {410, 70}),
                     "EndStory.Question",
                     {SerifFont(), 25, Colors::PAPER, Engine::HorizontalAlignment::Center,
                      Engine::VerticalAlignment::Middle, true});
    Place(AddTextButton(box, "EndStoryPlayed", "Button.MarkPlayed",
                        [screen] { screen->EndStory(true); })
              ->Owner(),
          {0.5f, 1}, {0.5f, 1}, {0, -116}, {390, 72});
    Place(AddTextButton(box, "EndStoryNotPlayed", "Button.LeaveNotPlayed",
                        [screen] { screen->EndStory(false); })
              ->Owner(),
          {0.5f, 1}, {0.5f, 1}, {0, -200}, {390, 72});
    Place(
        AddTextButton(box, "CancelEndStory", "Button.Stay", [screen] { screen->CancelEndStory(); })
            ->Owner(),
        {0.5f, 1}, {0.5f, 1}, {0, -284}, {390, 72});
    popup->SetActive(false);
    screen->m_endStoryPopup = popup;
}

}  // namespace

void BuildStoryScene(Engine::Runtime& runtime) {
    AddFontsFallbackManager(runtime);
    auto* screenObject = runtime.CreateObject("Story");
    auto* screen = screenObject->AddComponent<Story>();
    screen->m_maleSprite = Engine::Sprite("Body/Male");
    screen->m_femaleSprite = Engine::Sprite("Body/Female");

    auto* templates = runtime.CreateObject("Templates");
    templates->SetActive(false);
    auto* holder = Node("Holder", templates);
    RectOf(holder)->SetSizeDelta({FIGURE_W, FIGURE_H});

    auto* portrait = BuildPortrait(runtime, screen, holder);
    auto* landscape = BuildLandscape(runtime, screen, holder);
    BuildOverlay(runtime, screen);
    AddLayoutSwitcher(screenObject, portrait, landscape);
}

}  // namespace GW
