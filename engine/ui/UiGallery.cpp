/*
 * Builds a demonstration screen of the toolkit's controls twice, once for tall screens and once
 * for wide ones, under a single canvas. Both trees are made up front by the same helpers with
 * different positions and sizes, and a component on the canvas then keeps one of them active as
 * the screen's shape changes. That component also holds the dropdowns and status labels of both
 * trees, so a language chosen in one layout shows in the other. It therefore has to exist before
 * either tree is built, and within a tree the header comes first, because it makes the status
 * label that the dropdown and buttons write to.
 */
#include "engine/ui/UiGallery.h"

#include <memory>
#include <vector>

#include "engine/GameObject.h"
#include "engine/Runtime.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/FontRegistry.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/VerticalLayout.h"

namespace Engine {

namespace {

constexpr Color INK = Color::Rgb(0x0e1520);
constexpr Color PAPER = Color::Rgb(0xefe4c9);
constexpr Color SEPIA = Color::Rgb(0x3b2f25);
constexpr Color BRASS = Color::Rgb(0xd8b064);
// The case text repeats this value in its own colour tag (#9e1b1b), so the two have to be changed
// together.
constexpr Color BLOOD = Color::Rgb(0x9e1b1b);
constexpr Color MIST = Color::Rgb(0xa9b3c2);

// Shows the layout that fits the screen's shape.
class GalleryOrientation final : public Cloneable<GalleryOrientation> {
public:
    // Set once both trees are built; Check skips whichever is still null.
    GameObject* Portrait = nullptr;
    GameObject* Landscape = nullptr;
    // MakeDropdown adds to both lists together, one entry per layout. The pointers do not own: the
    // components belong to objects in the two trees.
    std::vector<Dropdown*> Dropdowns;
    std::vector<Label*> Statuses;

protected:
    void Start() override { Check(); }
    void Update() override { Check(); }

private:
    // Polled on every update, so a turned device or resized window needs no event of its own. A
    // square screen counts as portrait: 800 by 800 is not wider than high. The component sits on
    // the canvas, the parent of both layouts, so switching a layout off leaves the object it runs
    // on alone.
    void Check() {
        Runtime& rt = GetRuntime();
        bool landscape = rt.ScreenWidth() > rt.ScreenHeight();
        if (Portrait)
            Portrait->SetActive(!landscape);
        if (Landscape)
            Landscape->SetActive(landscape);
    }
};

// Lives only while UiGallery::Build runs, so listeners copy the pointers they need and must not
// capture the Builder itself.
struct Builder {
    // Must be set before MakeDropdown runs, which uses it without a null check.
    GalleryOrientation* Screen = nullptr;
    FontPtr Sans = FontRegistry::Get("DejaVuSans");
    FontPtr Serif = FontRegistry::Get("DejaVuSerif");

    // Anchor and pivot are fractions of the parent and of the object, with y upwards: {0, 1} is
    // the top left corner, so what hangs from the top takes a negative y, as the case title does
    // with {26, -22}.
    GameObject* Box(const std::string& name, GameObject* parent, Vec2 anchor, Vec2 pivot, Vec2 pos,
                    Vec2 size) {
        GameObject* o = GameObject::Create(name, parent);
        o->AddComponent<RectTransform>()->Place(anchor, pivot, pos, size);
        return o;
    }

    Image* Picture(const std::string& name, GameObject* parent, const char* sprite, Vec2 anchor,
                   Vec2 pivot, Vec2 pos, Vec2 size) {
        return Box(name, parent, anchor, pivot, pos, size)->AddComponent<Image>(Sprite(sprite));
    }

    // Leaves alignment, wrapping and line spacing at the label's defaults; callers change them
    // through the returned label. A null font selects Sans.
    Label* Text(const std::string& name, GameObject* parent, const std::string& text, Vec2 anchor,
                Vec2 pivot, Vec2 pos, Vec2 size, float fontSize, Color color,
                FontPtr font = nullptr) {
        auto* l = Box(name, parent, anchor, pivot, pos, size)->AddComponent<Label>(text);
        l->SetFont(font ? font : Sans);
        l->SetFontSize(fontSize);
        l->SetColor(color);
        return l;
    }

    Button* MakeButton(const std::string& name, GameObject* parent, const std::string& caption,
                       const char* icon, Vec2 anchor, Vec2 pivot, Vec2 pos, Vec2 size) {
        GameObject* o = Box(name, parent, anchor, pivot, pos, size);
        o->AddComponent<Image>(Sprite("UI/Button"));
        auto* b = o->AddComponent<Button>();
        b->PressedSprite = Sprite("UI/ButtonPressed");
        b->HighlightedColor = Color::Rgb(0xfff2d8);
        float left = 0;
        // The icon is a square 32 units smaller than the button's height, and the caption starts
        // clear of it. At height 60 it is 28 wide and covers 12 to 40, and left becomes 36, so the
        // caption begins at 44. Without an icon the caption begins at 8.
        if (icon) {
            GameObject* i =
                Box("Icon", o, {0, 0.5f}, {0, 0.5f}, {12, 0}, {size.Y - 32, size.Y - 32});
            i->AddComponent<Image>(Sprite(icon))->PreserveAspect = true;
            left = size.Y - 24;
        }
        GameObject* t = GameObject::Create("Text", o);
        t->AddComponent<RectTransform>()->Stretch(left + 8, 0, 8, 0);
        auto* l = t->AddComponent<Label>(caption);
        l->SetFont(Serif);
        l->SetFontSize(20);
        l->SetColor(BRASS);
        l->SetAlignment(HorizontalAlignment::Center, VerticalAlignment::Middle);
        l->SetWrapping(TextWrapping::NoWrap);
        return b;
    }

    // Status must not be null: the listener writes to each stored label unchecked.
    Dropdown* MakeDropdown(GameObject* parent, Vec2 anchor, Vec2 pivot, Vec2 pos, Label* status) {
        GameObject* o = Box("Language", parent, anchor, pivot, pos, {200, 54});
        o->AddComponent<Image>(Sprite("UI/Dropdown"));
        auto* d = o->AddComponent<Dropdown>();
        GameObject* caption = GameObject::Create("Caption", o);
        caption->AddComponent<RectTransform>()->Stretch(16, 0, 56, 0);
        auto* l = caption->AddComponent<Label>();
        l->SetFont(Sans);
        l->SetFontSize(20);
        l->SetColor(PAPER);
        l->SetAlignment(HorizontalAlignment::Left, VerticalAlignment::Middle);
        l->SetWrapping(TextWrapping::NoWrap);
        d->CaptionText = l;
        d->ItemHeight = 44;
        d->ItemFontSize = 19;
        d->SetOptions({{"en", {}}, {"de", {}}, {"ja", {}}, {"th", {}}, {"zh_TW", {}}});
        Screen->Dropdowns.push_back(d);
        Screen->Statuses.push_back(status);
        // Both layouts show the same choice: the other one follows without a notification.
        d->AddListener([screen = Screen, d](int i) {
            // The lists are read when a choice is made, not when the listener is added, so the
            // first dropdown also reaches the one created after it. A notifying setter here would
            // make the other dropdown's listener set this one in turn.
            for (auto* other : screen->Dropdowns)
                if (other != d)
                    other->SetValueWithoutNotify(i);
            // Option texts are the language codes themselves: index 2 gives "Language changed to
            // <b>ja</b>".
            for (auto* s : screen->Statuses)
                s->SetText("Language changed to <b>" + d->Options()[i].Text + "</b>");
        });
        return d;
    }

    // cluesY is where the clue lines start, measured from the card's top edge and so negative. It
    // is set by hand per layout, since it depends on how many lines the case text wraps to.
    GameObject* CaseCard(GameObject* parent, Vec2 anchor, Vec2 pivot, Vec2 pos, Vec2 size,
                         float cluesY) {
        GameObject* card = Box("CaseCard", parent, anchor, pivot, pos, size);
        card->AddComponent<Image>(Sprite("UI/CaseCard"));
        Text("CaseTitle", card, "<b>Case 17: The Lamplighter</b>", {0, 1}, {0, 1}, {26, -22},
             {size.X - 52, 36}, 24, SEPIA, Serif);
        // The figure scales with the card's height and is twice as high as wide: a card 330 high
        // gives 85.8 by 171.6. Both text blocks give up this width plus 10, on top of the 26 unit
        // margins, which leaves them 352.2 of a card 500 wide.
        float figureW = size.Y * 0.26f;
        // This box reaches below cluesY: on the 330 high card it spans 64 to 304 from the top
        // while the clues start at 186. The text itself therefore has 122 units before it meets
        // them.
        auto* body = Text(
            "CaseText", card,
            "Ask <sprite=\"TicketIcons\" name=\"Who\"> who last saw the lamplighter, "
            "<sprite=\"TicketIcons\" name=\"Why\"> why his ladder was left in the fog, and "
            "<sprite=\"TicketIcons\" name=\"Where\"> where the <color=#9e1b1b>blood</color> trail "
            "ends. <i>Check</i> <sprite=\"TicketIcons\" name=\"How\"> how and with "
            "<sprite=\"TicketIcons\" name=\"Weapon\"> what.",
            {0, 1}, {0, 1}, {26, -64}, {size.X - 52 - figureW - 10, size.Y - 90}, 18, SEPIA);
        body->SetLineSpacing(1.08f);
        GameObject* figure =
            Box("Figure", card, {1, 1}, {1, 1}, {-22, -64}, {figureW, figureW * 2});
        figure->AddComponent<Image>(Sprite("Body/Female"));
        // Fractions of the figure from its top left corner, y downwards; the loop negates y for
        // the upward axis. With a figure 85.8 wide the first marker is centred at {42.9, -48.05}.
        const Vec2 wounds[] = {{0.5f, 0.28f}, {0.85f, 0.5f}};
        for (auto w : wounds)
            Picture("Wound", figure, "Markers/Wound", {0, 1}, {0.5f, 0.5f},
                    {figureW * w.X, -(figureW * 2 * w.Y)}, {22, 22});
        (void)body;
        Text("Clues", card,
             "<sprite=\"TicketIcons\" name=\"Who\"> <b>Who</b> · the night watchman\n"
             "<sprite=\"TicketIcons\" name=\"Where\"> <b>Where</b> · the harbour steps\n"
             "<sprite=\"TicketIcons\" name=\"Weapon\"> <b>Weapon</b> · a brass lamp hook",
             {0, 1}, {0, 1}, {26, cluesY}, {size.X - 52 - figureW - 10, 80}, 16, SEPIA)
            ->SetLineSpacing(1.1f);
        return card;
    }

    // Rows are 30 high and 32 apart, so the third ends at 94 of the box's 96. The Japanese and
    // Thai rows depend on the fallback fonts given to Sans in UiGallery::Build.
    void Languages(GameObject* parent, Vec2 anchor, Vec2 pivot, Vec2 pos, float width) {
        GameObject* box = Box("Languages", parent, anchor, pivot, pos, {width, 96});
        Text("Japanese", box, "日本語 · 霧の夜の殺人事件", {0, 1}, {0, 1}, {0, 0}, {width, 30}, 19,
             PAPER);
        Text("Thai", box, "ภาษาไทย · ฆาตกรรมในคืนที่มีหมอก", {0, 1}, {0, 1}, {0, -32}, {width, 30}, 19,
             PAPER);
        Text("Russian", box, "Русский · <i>Убийство в тумане</i>", {0, 1}, {0, 1}, {0, -64},
             {width, 30}, 19, PAPER);
    }

    GameObject* StoryList(GameObject* parent, Vec2 anchor, Vec2 pivot, Vec2 pos, Vec2 size) {
        GameObject* view = Box("Stories", parent, anchor, pivot, pos, size);
        auto* scroll = view->AddComponent<ScrollView>();
        GameObject* content = GameObject::Create("Content", view);
        auto* crt = content->AddComponent<RectTransform>();
        // Anchored along the view's whole top edge with the pivot at the top, so the content is as
        // wide as the view and grows downwards. Eight entries of 76 with gaps of 8 need 664 units,
        // more than either layout's view (250 and 320), so the list has something to scroll.
        crt->SetAnchors({0, 1}, {1, 1});
        crt->SetPivot({0.5f, 1});
        crt->SetSizeDelta({0, 0});
        auto* layout = content->AddComponent<VerticalLayout>();
        layout->Spacing = 8;
        scroll->Content = crt;
        const char* titles[] = {"The Lamplighter", "Salt in the Wound", "A Widow's Ledger",
                                "Tide Tables",     "The Ninth Candle",  "Black Orchid",
                                "Quiet Harbour",   "The Last Tram"};
        const char* authors[] = {
            "M. Ashgrove", "E. Vance & K. Oduya", "R. Lindqvist", "P. Marlowe-Reyes",
            "H. Sato",     "D. Kowalczyk",        "A. Brennan",   "S. Ilves"};
        // The count must match both arrays above.
        for (int i = 0; i < 8; ++i) {
            GameObject* entry =
                Box("Entry " + std::to_string(i), content, {0, 1}, {0.5f, 1}, {}, {0, 76});
            entry->AddComponent<Image>(
                Sprite(i % 3 == 2 ? "UI/EntryBackgroundAlt" : "UI/EntryBackground"));
            entry->AddComponent<Button>();
            // Widths come from the view because the entry is created with width 0. Of the 150
            // units held back, 30 are the indent and 98 the tag with its margin, which leaves a
            // gap of 22.
            auto* title = Text("Title", entry, titles[i], {0, 1}, {0, 1}, {30, -10},
                               {size.X - 150, 32}, 21, PAPER, Serif);
            title->SetWrapping(TextWrapping::NoWrap);
            Text("Authors", entry, std::string("<i>") + authors[i] + "</i>", {0, 1}, {0, 1},
                 {30, -44}, {size.X - 150, 24}, 15, MIST);
            // Entries 0 and 3 are new, 2 and 5 played, 1 carries the advisory, and 4, 6 and 7 get
            // no tag.
            const char* tag = i == 0 || i == 3 ? "UI/TagNew"
                              : i % 3 == 2     ? "UI/TagPlayed"
                              : i == 1         ? "UI/TagAdvisory"
                                               : nullptr;
            if (tag) {
                GameObject* t = Box("Tag", entry, {1, 0.5f}, {1, 0.5f}, {-14, 0}, {84, 28});
                t->AddComponent<Image>(Sprite(tag));
                // Repeats the conditions that chose the tag, so both must change together. The
                // last case means entry 1 only, as untagged entries do not get here.
                const char* word = i == 0 || i == 3 ? "NEW" : i % 3 == 2 ? "PLAYED" : "18+";
                auto* l = Text("Text", t, word, {0, 0}, {0, 0}, {}, {}, 13, i == 1 ? INK : PAPER);
                // Replaces the zero size given above, so the label fills the tag; the played tag
                // keeps a wider left inset.
                l->Owner()->GetComponent<RectTransform>()->Stretch(i % 3 == 2 ? 22 : 4, 0, 6, 0);
                l->SetAlignment(HorizontalAlignment::Center, VerticalAlignment::Middle);
            }
        }
        return view;
    }

    void Buttons(GameObject* parent, Vec2 anchor, Vec2 pivot, Vec2 pos, float width, Label* status,
                 ScrollView* list) {
        GameObject* row = Box("Buttons", parent, anchor, pivot, pos, {width, 60});
        // Three buttons and two gaps of 10 fill the row: 500 gives 160 each, 440 gives 140. The
        // gaps come from anchoring the buttons to the left, centre and right of the row.
        float w = (width - 20) / 3;
        auto* random =
            MakeButton("Random", row, "Random", "UI/Dice", {0, 0.5f}, {0, 0.5f}, {0, 0}, {w, 60});
        // The message is fixed; nothing is picked at random.
        random->AddListener([status] {
            if (status)
                status->SetText("A random case: <color=#efb448>The Ninth Candle</color>");
        });
        auto* top =
            MakeButton("Top", row, "To top", nullptr, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {w, 60});
        top->AddListener([list] {
            if (list)
                list->SetOffset(0);
        });
        auto* locked =
            MakeButton("Locked", row, "Locked", nullptr, {1, 0.5f}, {1, 0.5f}, {0, 0}, {w, 60});
        locked->SetInteractable(false);
    }

    // Returns the status label for the dropdown and buttons of the same layout. The title's width
    // keeps it clear of the dropdown, which is 200 wide and 18 from the right: at 540 the title
    // spans 92 to 312 and the dropdown starts at 322.
    Label* Header(GameObject* parent, float width) {
        Picture("Logo", parent, "UI/Logo", {0, 1}, {0, 1}, {18, -16}, {64, 64});
        Text("Title", parent, "Gloamwick", {0, 1}, {0, 1}, {92, -18}, {width - 320, 44}, 34, BRASS,
             Serif);
        Text("Subtitle", parent, "<i>the toolkit, every control</i>", {0, 1}, {0, 1}, {94, -58},
             {width - 320, 24}, 15, MIST);
        auto* status = Text("Status", parent, "Tap a control.", {0, 0}, {0, 0}, {20, 10},
                            {width - 40, 26}, 15, MIST);
        return status;
    }

    // A check by eye that an inactive object stays hidden together with its children: if the red
    // text ever appears, that has stopped working.
    void HiddenPopup(GameObject* parent) {
        GameObject* popup =
            Picture("HiddenPopup", parent, "UI/Panel", {0.5f, 0.5f}, {0.5f, 0.5f}, {}, {440, 300})
                ->Owner();
        Text("Text", popup, "You must not see this.", {0.5f, 0.5f}, {0.5f, 0.5f}, {}, {380, 40}, 24,
             BLOOD);
        popup->AddComponent<Button>();
        popup->SetActive(false);
    }

    // Positions assume a root of 540 by 960 and do not follow each other: the card ends at 426
    // from the top, the languages run from 440 to 536 and the list from 546 to 796. A change of
    // height means moving what lies below by hand.
    void Portrait(GameObject* root) {
        const float W = 540;
        Picture("Background", root, "UI/Background", {0.5f, 0.5f}, {0.5f, 0.5f}, {}, {540, 960})
            ->Owner()
            ->GetComponent<RectTransform>()
            ->Stretch();
        Label* status = Header(root, W);
        MakeDropdown(root, {1, 1}, {1, 1}, {-18, -22}, status);
        CaseCard(root, {0.5f, 1}, {0.5f, 1}, {0, -96}, {500, 330}, -186);
        Languages(root, {0, 1}, {0, 1}, {30, -440}, 480);
        GameObject* list = StoryList(root, {0.5f, 1}, {0.5f, 1}, {0, -546}, {500, 250});
        Buttons(root, {0.5f, 0}, {0.5f, 0}, {0, 50}, 500, status, list->GetComponent<ScrollView>());
        HiddenPopup(root);
    }

    // Positions assume a root of 960 by 540, in two columns: the card covers 18 to 488 across and
    // the list 502 to 942. The languages and buttons hang from the bottom edge, above the status
    // line, which ends at 36.
    void Landscape(GameObject* root) {
        const float W = 960;
        Picture("Background", root, "UI/BackgroundLandscape", {0.5f, 0.5f}, {0.5f, 0.5f}, {},
                {960, 540})
            ->Owner()
            ->GetComponent<RectTransform>()
            ->Stretch();
        Label* status = Header(root, W);
        MakeDropdown(root, {1, 1}, {1, 1}, {-18, -22}, status);
        CaseCard(root, {0, 1}, {0, 1}, {18, -92}, {470, 304}, -196);
        Languages(root, {0, 0}, {0, 0}, {30, 40}, 450);
        GameObject* list = StoryList(root, {1, 1}, {1, 1}, {-18, -92}, {440, 320});
        Buttons(root, {1, 0}, {1, 0}, {-18, 44}, 440, status, list->GetComponent<ScrollView>());
        HiddenPopup(root);
    }
};

}  // namespace

void UiGallery::Build(Runtime& runtime) {
    Builder b;
    // The fonts' fallbacks: CJK and Thai characters come from these, per character.
    for (auto& [font, cjk] :
         {std::pair{"DejaVuSans", "NotoSansCJK-JP"}, std::pair{"DejaVuSerif", "NotoSerifCJK-JP"}})
        if (auto f = FontRegistry::Get(font))
            f->SetFallbacks({FontRegistry::Get(cjk), FontRegistry::Get("Loma")});

    GameObject* canvas = runtime.CreateObject("Gallery");
    canvas->AddComponent<RectTransform>();
    canvas->AddComponent<Canvas>()->ReferenceResolution = {540, 960};
    auto* switcher = canvas->AddComponent<GalleryOrientation>();
    // Has to come before the two layout calls, whose dropdowns register themselves through it.
    b.Screen = switcher;
    GameObject* portrait = GameObject::Create("Portrait", canvas);
    portrait->AddComponent<RectTransform>()->Stretch();
    // Portrait units: 540 wide; landscape units: 960 wide at the same scale.
    b.Portrait(portrait);
    GameObject* landscape = GameObject::Create("Landscape", canvas);
    landscape->AddComponent<RectTransform>()->Stretch();
    b.Landscape(landscape);
    // Neither layout is switched off here; the switcher's first Check does that.
    switcher->Portrait = portrait;
    switcher->Landscape = landscape;
}

}  // namespace Engine
