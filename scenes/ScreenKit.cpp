#include "scenes/ScreenKit.h"

#include "base/Languages.h"
#include "engine/GameObject.h"
#include "engine/Runtime.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/FontRegistry.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "engine/ui/RectTransform.h"
#include "ui/AppLocalizedTextBehaviour.h"
#include "ui/FontsFallbackManager.h"
#include "ui/LayoutHelpers.h"
#include "ui/PortraitLandscapeLayoutSwitcher.h"
#include "ui/ReadingScale.h"

namespace GW::Kit {

Engine::FontPtr SerifFont() {
    return Engine::FontRegistry::Get("DejaVuSerif");
}
Engine::FontPtr SansFont() {
    return Engine::FontRegistry::Get("DejaVuSans");
}

// Built on the first call and then shared, so the fonts must be registered before that: a face
// missing at that moment is skipped and stays out of the chain.
Engine::FontPtr LanguageNamesFont() {
    static Engine::FontPtr font = [] {
        auto base = SansFont();
        // A separate Font over the sans font's file, so the fallbacks added below do not end up on
        // the shared sans font.
        auto names = std::make_shared<Engine::Font>("LanguageNames", base ? base->File() : "");
        for (const char* fallback : {"NotoSansCJK-SC", "NotoSansCJK-KR", "Loma"})
            if (auto f = Engine::FontRegistry::Get(fallback))
                names->AddFallback(f);
        return names;
    }();
    return font;
}

Engine::GameObject* Node(const std::string& name, Engine::GameObject* parent) {
    auto* object = Engine::GameObject::Create(name, parent);
    object->AddComponent<Engine::RectTransform>();
    return object;
}

// Gives null for a null object. Place and Stretch use the result unchecked, so they need an object
// that has a rectangle, such as one from Node.
Engine::RectTransform* RectOf(Engine::GameObject* object) {
    return object ? object->GetComponent<Engine::RectTransform>() : nullptr;
}

Engine::GameObject* Place(Engine::GameObject* object, Engine::Vec2 anchor, Engine::Vec2 pivot,
                          Engine::Vec2 position, Engine::Vec2 size) {
    RectOf(object)->Place(anchor, pivot, position, size);
    return object;
}

Engine::GameObject* Stretch(Engine::GameObject* object, float left, float top, float right,
                            float bottom) {
    RectOf(object)->Stretch(left, top, right, bottom);
    return object;
}

Engine::Image* AddImage(Engine::GameObject* object, const std::string& sprite,
                        Engine::Color color) {
    auto* image = object->AddComponent<Engine::Image>(sprite.empty() ? Engine::Sprite{}
                                                                     : Engine::Sprite(sprite));
    image->SetColor(color);
    return image;
}

Engine::Image* AddBackground(Engine::GameObject* root, const std::string& sprite) {
    auto* image = AddImage(Stretch(Node("Background", root)), sprite);
    image->GetSprite().PrepareForScreen();
    return image;
}

// A style without a font falls back to the sans font.
Engine::Label* AddText(Engine::GameObject* object, const std::string& text,
                       const TextStyle& style) {
    auto* label = object->AddComponent<Engine::Label>(text);
    label->SetFont(style.Font ? style.Font : SansFont());
    label->SetFontSize(style.Size);
    label->SetColor(style.Color);
    label->SetAlignment(style.Horizontal, style.Vertical);
    label->SetWrapping(style.Wrap ? Engine::TextWrapping::Wrap : Engine::TextWrapping::NoWrap);
    label->SetLineSpacing(style.LineSpacing);
    // Text is not a pointer target: taps go to the control below it.
    label->RaycastTarget = false;
    return label;
}

// The label starts empty; the behaviour on the same object holds the string id and supplies the
// text.
Engine::Label* AddLocalizedText(Engine::GameObject* object, const std::string& stringId,
                                const TextStyle& style) {
    auto* label = AddText(object, "", style);
    object->AddComponent<AppLocalizedTextBehaviour>(stringId);
    return label;
}

Engine::Button* AddTextButton(Engine::GameObject* parent, const std::string& name,
                              const std::string& captionId, std::function<void()> onClick,
                              const std::string& icon) {
    auto* object = Node(name, parent);
    AddImage(object, "UI/Button");
    auto* button = object->AddComponent<Engine::Button>();
    button->PressedSprite = Engine::Sprite("UI/ButtonPressed");
    button->HighlightedSprite = Engine::Sprite("UI/ButtonHover");
    if (onClick)
        button->AddListener(std::move(onClick));
    float inset = 20;
    if (!icon.empty()) {
        // Pivoted at its centre so that turning the icon keeps it in place.
        auto* image =
            AddImage(Place(Node("Icon", object), {0, 0.5f}, {0.5f, 0.5f}, {40, 0}, {44, 44}), icon);
        image->PreserveAspect = true;
        image->RaycastTarget = false;
        // The same inset on both sides centres the caption on the button, in line with the
        // captions of the plain buttons above and below it; the longest ("Véletlenszerű ügy")
        // still clears the icon.
        inset = 66;
    }
    TextStyle caption{SansFont(),
                      24,
                      Colors::PAPER,
                      Engine::HorizontalAlignment::Center,
                      Engine::VerticalAlignment::Middle,
                      false};
    auto* captionObject = Stretch(Node("Caption", object), inset, 6, inset, 6);
    if (captionId.empty())
        AddText(captionObject, "", caption);
    else
        AddLocalizedText(captionObject, captionId, caption);
    return button;
}

Engine::Button* AddCheckButton(Engine::GameObject* parent, const std::string& name,
                               const std::string& captionId, std::function<void()> onClick,
                               Engine::GameObject*& check) {
    auto* button = AddTextButton(parent, name, captionId, std::move(onClick));
    auto* object = button->Owner();
    auto* caption = object->Find("Caption");
    Stretch(caption, 64, 8, 18, 8);
    auto* label = caption->GetComponent<Engine::Label>();
    label->SetAlignment(Engine::HorizontalAlignment::Left, Engine::VerticalAlignment::Middle);
    label->SetFontSize(20);
    label->SetWrapping(Engine::TextWrapping::Wrap);
    auto* box = Place(Node("Box", object), {0, 0.5f}, {0.5f, 0.5f}, {36, 0}, {30, 30});
    AddImage(box, "", Colors::BRASS_LIGHT)->RaycastTarget = false;
    AddImage(Stretch(Node("Inside", box), 3, 3, 3, 3), "", Colors::INK_DEEP)->RaycastTarget = false;
    check = Stretch(Node("Check", box), 8, 8, 8, 8);
    AddImage(check, "", Colors::BRASS_LIGHT)->RaycastTarget = false;
    return button;
}

Engine::Button* AddPlateButton(Engine::GameObject* object, Engine::Color normal,
                               Engine::Color highlighted, Engine::Color pressed) {
    auto* plate = AddImage(object, "", Engine::Color{255, 255, 255, 255});
    auto* button = object->AddComponent<Engine::Button>();
    button->TargetGraphic = plate;
    button->NormalColor = normal;
    button->HighlightedColor = highlighted;
    button->PressedColor = pressed;
    button->RefreshLook();
    return button;
}

Engine::Button* AddIconButton(Engine::GameObject* parent, const std::string& name,
                              const std::string& icon, std::function<void()> onClick) {
    auto* object = Node(name, parent);
    // A clear square catches the tap over the whole target, not only the icon's strokes; it
    // shows the looks as a faint plate behind the icon (lit under the mouse, dark when pressed).
    auto* button = AddPlateButton(object, Engine::Color{255, 255, 255, 1},
                                  Engine::Color{255, 236, 200, 34}, Engine::Color{0, 0, 0, 90});
    if (onClick)
        button->AddListener(std::move(onClick));
    auto* image = AddImage(Stretch(Node("Icon", object), 6, 6, 6, 6), icon);
    image->PreserveAspect = true;
    image->RaycastTarget = false;
    return button;
}

Engine::GameObject* LayoutRoot(Engine::Runtime& runtime, const std::string& name) {
    auto* root = runtime.CreateObject(name);
    root->AddComponent<Engine::RectTransform>()->Stretch();
    root->AddComponent<Engine::Canvas>();
    root->AddComponent<ShortSideCanvas>();
    // The text size keys work on every screen, before any reading text asks for the size.
    runtime.Get<ReadingScale>();
    return root;
}

void AddLayoutSwitcher(Engine::GameObject* host, Engine::GameObject* portrait,
                       Engine::GameObject* landscape) {
    auto* switcher = host->AddComponent<PortraitLandscapeLayoutSwitcher>();
    switcher->m_portraitModeUI = portrait;
    switcher->m_landscapeModeUI = landscape;
    // The layout that does not fit starts hidden: a scene loaded at the end of a frame is drawn
    // before the switcher's first check, and would show (and rasterise) both layouts once.
    const Engine::Runtime& rt = host->GetRuntime();
    const bool wide = rt.ScreenWidth() > rt.ScreenHeight();
    if (portrait && portrait->ActiveSelf() == wide)
        portrait->SetActive(!wide);
    if (landscape && landscape->ActiveSelf() != wide)
        landscape->SetActive(wide);
}

void AddFontsFallbackManager(Engine::Runtime& runtime) {
    auto* object = runtime.CreateObject("FontsFallbackManager");
    auto* fonts = object->AddComponent<FontsFallbackManager>();
    // A duplicate service has already destroyed its object during AddComponent, so the table is
    // filled only for the copy that stays.
    if (object->IsDestroyed())
        return;
    auto font = [](const char* name) { return Engine::FontRegistry::Get(name); };
    // Latin, Greek and Cyrillic come from DejaVu itself; the rest from the language's own face.
    // The default covers simplified Chinese (and, as a last resort, Hangul and traditional forms).
    // Each language of the table with a script row of its own gets that row's face.
    auto rows = [&](bool serif) {
        std::vector<FallbackFontData> out;
        for (const Language& language : Languages()) {
            const char* face = nullptr;
            switch (language.Font) {
                case FontRow::Default:
                    // Continues the language loop, not just the switch: such a language gets no
                    // row and relies on the default face.
                    continue;
                case FontRow::TraditionalChinese:
                    face = serif ? "NotoSerifCJK-TC" : "NotoSansCJK-TC";
                    break;
                case FontRow::Korean:
                    face = serif ? "NotoSerifCJK-KR" : "NotoSansCJK-KR";
                    break;
                // Thai uses the same face for both fonts, while the Chinese and Korean rows differ
                // between serif and sans. A new FontRow value needs a case here, or face stays
                // null.
                case FontRow::Thai:
                    face = "Loma";
                    break;
            }
            out.push_back({std::string(language.Code), font(face)});
        }
        return out;
    };
    // Each entry holds a main font, its default fallback and the rows by language code. For
    // Korean, the serif entry leads to NotoSerifCJK-KR and the sans entry to NotoSansCJK-KR.
    fonts->m_langFontFallback = {
        LangFontData{SerifFont(), font("NotoSerifCJK-SC"), rows(true)},
        LangFontData{SansFont(), font("NotoSansCJK-SC"), rows(false)},
    };
}

}  // namespace GW::Kit
