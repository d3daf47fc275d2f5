// The story screen: the case card in two layouts, and one overlay shared by both with the top
// bar, the in-story menu panel that slides in from the left, and the end-story popup.
//   Portrait: one scrolling card (title, case text, the five case texts, victim, body text).
//   Landscape: two scrolling cards side by side (the case; the case texts, victim and body).
#include <functional>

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
#include "ui/ReadingPlace.h"
#include "ui/Story.h"

namespace GW {

namespace {

using namespace Kit;
using Engine::GameObject;

constexpr float TOP_BAR = 76;
// Between the cards and the screen's edges.
constexpr float MARGIN = 12;
constexpr float FIGURE_W = 200, FIGURE_H = 400;
// The covers over the solution: a shade darker than the card, so the card's shape stays.
constexpr Engine::Color COVER = Engine::Color::Rgb(0xd3c39c);
using Answer = Story::Answer;

void AddToCovers(Story::SolutionCovers& covers, Answer answer, GameObject* cover) {
    covers.Covers[static_cast<size_t>(answer)].push_back(cover);
}

std::function<void()> Reveal(Story* screen, Answer answer) {
    return [screen, answer] { screen->RevealAnswer(answer); };
}

// A label that grows with its text inside a stacking column.
Engine::Label* AddFlowText(GameObject* column, const std::string& name, const TextStyle& style,
                           float paddingBottom = 4) {
    auto* object = Node(name, column);
    RectOf(object)->SetSizeDelta({0, style.Size * 2});
    auto* label = AddText(object, "", style);
    auto* fit = object->AddComponent<FitHeightToText>();
    fit->PaddingBottom = paddingBottom;
    return label;
}

GameObject* AddHeading(GameObject* column, const std::string& name, const std::string& stringId,
                       const std::string& icon = "", std::function<void()> onTap = {}) {
    auto* row = Node(name, column);
    // An answer's heading is a control, and as high as a thumb needs.
    RectOf(row)->SetSizeDelta({0, onTap ? MIN_TOUCH_HEIGHT : 34});
    if (onTap) {
        // The heading of an answer reveals it: a clear plate catches the tap across the row.
        auto* button =
            AddPlateButton(row, Engine::Color{255, 255, 255, 0}, Engine::Color{255, 244, 214, 90},
                           Engine::Color{120, 90, 50, 60});
        button->AddListener(std::move(onTap));
    }
    float left = 0;
    if (!icon.empty()) {
        auto* image =
            AddImage(Place(Node("Icon", row), {0, 0.5f}, {0, 0.5f}, {0, 0}, {30, 30}), icon);
        image->PreserveAspect = true;
        image->RaycastTarget = false;
        left = 40;
    }
    auto* text = AddLocalizedText(Stretch(Node("Text", row), left, 0, 0, 0), stringId,
                                  {SansFont(), 16, Colors::BLOOD, Engine::HorizontalAlignment::Left,
                                   Engine::VerticalAlignment::Middle, false});
    text->RaycastTarget = false;
    return row;
}

// A plate over an answer, as large as what it hides, with a hint to tap; tapping it reveals too.
// What it hides is kept as high as a thumb needs, so that a one-line answer's cover is too.
GameObject* AddCover(GameObject* over, std::function<void()> onTap) {
    if (auto* fit = over->GetComponent<FitHeightToText>())
        fit->MinHeight = MIN_TOUCH_HEIGHT;
    auto* cover = Stretch(Node("Cover", over), -6, -2, -6, 2);
    auto* plate = AddImage(cover, "", COVER);
    auto* button = cover->AddComponent<Engine::Button>();
    button->TargetGraphic = plate;
    button->HighlightedColor = Engine::Color{255, 250, 240, 255};
    button->PressedColor = Engine::Color{215, 205, 190, 255};
    // The headings are the tab stops; the cover is for the pointer.
    button->Focusable = false;
    button->RefreshLook();
    button->AddListener(std::move(onTap));
    // It wraps where the narrow figure column of a 2:1 phone turned is too narrow for one line.
    auto* hint =
        AddLocalizedText(Stretch(Node("Hint", cover), 10, 0, 10, 0), "Story.TapToReveal",
                         {SansFont(), 15, Colors::SEPIA_LIGHT, Engine::HorizontalAlignment::Center,
                          Engine::VerticalAlignment::Middle, true});
    hint->RaycastTarget = false;
    return cover;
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

// The control that reveals the whole solution, centred in a row of the column; a width of 0
// fills the row (the narrow middle column of the landscape layout).
void AddShowSolution(GameObject* column, Story* screen, Story::SolutionCovers& covers,
                     float width) {
    auto* row = Node("ShowSolutionRow", column);
    RectOf(row)->SetSizeDelta({0, MIN_TOUCH_HEIGHT + 8});
    auto* button = AddTextButton(row, "ShowSolution", "Story.ShowSolution", [screen] {
                       screen->ShowSolution();
                   })->Owner();
    if (width > 0)
        Place(button, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {width, MIN_TOUCH_HEIGHT});
    else
        Stretch(button, 0, 4, 0, 4);
    covers.ShowSolution = row;
}

void AddClues(GameObject* column, StoryDataElements& data, Story* screen,
              Story::SolutionCovers& covers) {
    struct Clue {
        const char* name;
        const char* stringId;
        const char* icon;
        Engine::Label* StoryDataElements::*field;
        Answer answer;
    };
    const Clue clues[] = {
        {"Who", "Story.Who", "TicketIcons/Who", &StoryDataElements::m_who, Answer::Who},
        {"Why", "Story.Why", "TicketIcons/Why", &StoryDataElements::m_why, Answer::Why},
        {"Where", "Story.Where", "TicketIcons/Where", &StoryDataElements::m_where, Answer::Where},
        {"How", "Story.How", "TicketIcons/How", &StoryDataElements::m_how, Answer::How},
        {"Weapon", "Story.Weapon", "TicketIcons/Weapon", &StoryDataElements::m_weapon,
         Answer::Weapon},
    };
    for (const auto& clue : clues) {
        AddHeading(column, std::string(clue.name) + "Heading", clue.stringId, clue.icon,
                   Reveal(screen, clue.answer));
        auto* label =
            AddFlowText(column, std::string(clue.name) + "Text", WithFont(BODY, SerifFont()), 8);
        data.*clue.field = label;
        AddToCovers(covers, clue.answer, AddCover(label->Owner(), Reveal(screen, clue.answer)));
    }
}

// The victim figure; wound markers become children of its body root.
void AddVictim(GameObject* column, StoryDataElements& data, Story* screen,
               Story::SolutionCovers& covers, Engine::Vec2 figure = {FIGURE_W, FIGURE_H}) {
    AddHeading(column, "VictimHeading", "Story.Victim", "", Reveal(screen, Answer::Body));
    auto* figureRow = Node("Victim", column);
    RectOf(figureRow)->SetSizeDelta({0, figure.Y + 8});
    auto* body = Place(Node("BodyRoot", figureRow), {0.5f, 1}, {0.5f, 1}, {0, 0}, figure);
    data.m_genderImage = AddImage(Stretch(Node("Figure", body)), "");
    data.m_genderImage->SetSprite(screen->m_maleSprite);
    data.m_genderImage->PreserveAspect = true;
    data.m_bodyRoot = RectOf(body);
    // Made after the body root, so that it lies over the wound markers as well.
    AddToCovers(covers, Answer::Body, AddCover(figureRow, Reveal(screen, Answer::Body)));
}

void AddBody(GameObject* column, StoryDataElements& data, Story* screen,
             Story::SolutionCovers& covers) {
    AddHeading(column, "BodyHeading", "Story.Body", "", Reveal(screen, Answer::Body));
    data.m_bodytext = AddFlowText(column, "BodyText", WithFont(BODY, SerifFont()), 8);
    AddToCovers(covers, Answer::Body,
                AddCover(data.m_bodytext->Owner(), Reveal(screen, Answer::Body)));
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
    auto& covers = screen->m_portraitCovers;
    AddCaseSection(column, data);
    AddRule(column);
    AddShowSolution(column, screen, covers, 320);
    AddSpacer(column, 4);
    AddClues(column, data, screen, covers);
    AddRule(column);
    AddVictim(column, data, screen, covers);
    AddBody(column, data, screen, covers);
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
    auto& covers = screen->m_landscapeCovers;
    AddCaseSection(AddCard(column("Left", 0, 0.42f), "CaseCard", MARGIN, HALF_GAP), data);
    auto* clues = AddCard(column("Middle", 0.42f, 0.78f), "CluesCard", HALF_GAP, HALF_GAP);
    AddShowSolution(clues, screen, covers, 0);
    AddClues(clues, data, screen, covers);
    AddRule(clues);
    AddBody(clues, data, screen, covers);
    auto* victim = AddCard(column("Right", 0.78f, 1), "VictimCard", HALF_GAP, MARGIN);
    auto* narrow = victim->GetComponent<Engine::VerticalLayout>();
    narrow->PaddingLeft = narrow->PaddingRight = 12;
    narrow->PaddingTop = 14;
    // A little smaller than in portrait, so that the whole figure shows without scrolling.
    AddVictim(victim, data, screen, covers, {180, 360});
    data.m_woundTemplate = AddWoundTemplate(templates, "WoundLandscape");
    return root;
}

// "Always show the solution" in the menu panel: a button with a box that is ticked when on.
void AddAlwaysShowToggle(GameObject* inner, Story* screen) {
    auto* toggle = AddCheckButton(
        inner, "AlwaysShowSolution", "Settings.AlwaysShowSolution",
        [screen] { screen->ToggleAlwaysShowSolution(); }, screen->m_overlayCovers.AlwaysShowCheck);
    Place(toggle->Owner(), {0.5f, 1}, {0.5f, 1}, {0, -320}, {300, 84});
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
    Place(toggle->Owner(), {0, 0.5f}, {0, 0.5f}, {12, 0}, {200, MIN_TOUCH_HEIGHT});
    // A narrow button on its own: the caption takes all the room right of the arrow.
    Stretch(toggle->Owner()->Find("Caption"), 70, 6, 16, 6);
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
    AddAlwaysShowToggle(inner, screen);
    screen->m_storyMenuPanel = panelRect;

    auto* popup = Stretch(Node("EndStoryPopup", root));
    AddImage(popup, "", Colors::DIM);
    // The box grows with its buttons: "Mark as unsolved" shows for a played story only.
    auto* box = Place(Node("Panel", popup), {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {480, 400});
    AddImage(box, "UI/Panel");
    auto* stack = box->AddComponent<Engine::VerticalLayout>();
    stack->ControlChildWidth = false;
    stack->PaddingTop = 30;
    stack->PaddingBottom = 44;
    stack->Spacing = 12;
    auto* question = Node("Question", box);
    RectOf(question)->SetSizeDelta({410, 74});
    AddLocalizedText(question, "EndStory.Question",
                     {SerifFont(), 25, Colors::PAPER, Engine::HorizontalAlignment::Center,
                      Engine::VerticalAlignment::Middle, true});
    auto button = [box](const char* name, const char* captionId, std::function<void()> onClick) {
        auto* object = AddTextButton(box, name, captionId, std::move(onClick))->Owner();
        RectOf(object)->SetSizeDelta({390, 72});
        return object;
    };
    button("EndStoryPlayed", "Button.MarkPlayed", [screen] { screen->EndStory(true); });
    screen->m_markUnsolvedButton =
        button("EndStoryUnsolved", "Button.MarkUnsolved", [screen] { screen->MarkAsUnsolved(); });
    screen->m_markUnsolvedButton->SetActive(false);
    button("EndStoryNotPlayed", "Button.LeaveNotPlayed", [screen] { screen->EndStory(false); });
    button("CancelEndStory", "Button.Stay", [screen] { screen->CancelEndStory(); });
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
    // A turn keeps the reader's place; the cards in reading order.
    auto* place = screenObject->AddComponent<ReadingPlace>();
    auto card = [](GameObject* root, const char* path) {
        return root->Find(path)->GetComponent<Engine::ScrollView>();
    };
    place->m_portraitCards = {card(portrait, "Page/CaseCard")};
    place->m_landscapeCards = {card(landscape, "Page/Left/CaseCard"),
                               card(landscape, "Page/Middle/CluesCard"),
                               card(landscape, "Page/Right/VictimCard")};
}

}  // namespace GW
