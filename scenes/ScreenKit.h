#pragma once

// Building blocks shared by the screens' scenes: the palette and type, UI objects with their
// rectangles, localized labels, buttons, the two layout roots with their switcher, and the
// fallback-font service with its table.

#include <functional>
#include <string>

#include "engine/render/Geometry.h"
#include "engine/ui/Font.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/TextLayout.h"

namespace Engine {
class Button;
class GameObject;
class Image;
class Label;
class RectTransform;
class Runtime;
}  // namespace Engine

namespace GW::Kit {

// Night ink, aged paper, brass and blood: the colours of the sprites.
namespace Colors {
constexpr Engine::Color INK_DEEP = Engine::Color::Rgb(0x0b1018);
constexpr Engine::Color INK = Engine::Color::Rgb(0x141c28);
constexpr Engine::Color INK_LIGHT = Engine::Color::Rgb(0x2a3649);
constexpr Engine::Color PAPER = Engine::Color::Rgb(0xefe4c9);
constexpr Engine::Color PAPER_DIM = Engine::Color::Rgb(0xb9ad94);
constexpr Engine::Color CARD = Engine::Color::Rgb(0xe8dcbc);
constexpr Engine::Color SEPIA = Engine::Color::Rgb(0x3b2f25);
constexpr Engine::Color SEPIA_LIGHT = Engine::Color::Rgb(0x6b5a48);
constexpr Engine::Color BRASS = Engine::Color::Rgb(0xc49a4c);
constexpr Engine::Color BRASS_LIGHT = Engine::Color::Rgb(0xd8b064);
constexpr Engine::Color BLOOD = Engine::Color::Rgb(0x9e1b1b);
constexpr Engine::Color STAMP_GREEN = Engine::Color::Rgb(0x9fc3a0);
constexpr Engine::Color SHADOW = Engine::Color::Rgb(0x000000, 170);
constexpr Engine::Color DIM = Engine::Color::Rgb(0x000000, 165);
}  // namespace Colors

// The lowest a control may be, in units: 44 logical pixels (what a thumb hits reliably) on a
// phone 360 logical pixels wide, whose short side is 540 units.
constexpr float MIN_TOUCH_HEIGHT = 66;

// The two managed typefaces: a serif for stories and headings, a sans for controls.
Engine::FontPtr SerifFont();
Engine::FontPtr SansFont();
// Language names in their own scripts, whatever the current language: a font of its own with
// a fixed chain of fallbacks (the managed fonts carry one fallback at a time).
Engine::FontPtr LanguageNamesFont();

struct TextStyle {
    Engine::FontPtr Font;
    float Size = 22;
    Engine::Color Color = Colors::PAPER;
    Engine::HorizontalAlignment Horizontal = Engine::HorizontalAlignment::Left;
    Engine::VerticalAlignment Vertical = Engine::VerticalAlignment::Top;
    bool Wrap = true;
    float LineSpacing = 1;
};

// A UI object (with a rectangle) under parent.
Engine::GameObject* Node(const std::string& name, Engine::GameObject* parent);
Engine::RectTransform* RectOf(Engine::GameObject* object);
// Fixed-size placement: anchor and pivot as fractions, position in units (y up), size in units.
Engine::GameObject* Place(Engine::GameObject* object, Engine::Vec2 anchor, Engine::Vec2 pivot,
                          Engine::Vec2 position, Engine::Vec2 size);
// Fills the parent, inset by margins.
Engine::GameObject* Stretch(Engine::GameObject* object, float left = 0, float top = 0,
                            float right = 0, float bottom = 0);

Engine::Image* AddImage(Engine::GameObject* object, const std::string& sprite,
                        Engine::Color color = {});
// A layout's background, filling its root. It is prepared for the screen: the other layout's
// shows at once when the screen turns.
Engine::Image* AddBackground(Engine::GameObject* root, const std::string& sprite);
Engine::Label* AddText(Engine::GameObject* object, const std::string& text, const TextStyle& style);
// A label showing an app string in the current language.
Engine::Label* AddLocalizedText(Engine::GameObject* object, const std::string& stringId,
                                const TextStyle& style);

// A framed brass button with a localized caption (and an optional icon left of it). Without a
// caption id the caption is plain text, set on the child "Caption".
Engine::Button* AddTextButton(Engine::GameObject* parent, const std::string& name,
                              const std::string& captionId, std::function<void()> onClick,
                              const std::string& icon = "");
// A framed button with a box left of its (wrapping) caption; the box's child "Check" is shown while
// the setting is on, and is returned in `check`.
Engine::Button* AddCheckButton(Engine::GameObject* parent, const std::string& name,
                               const std::string& captionId, std::function<void()> onClick,
                               Engine::GameObject*& check);
// A square icon button; the icon is the child "Icon".
// A button on `object` whose target is a clear plate across it: the tap lands anywhere on the
// object, and the plate shows the looks (given as its colours for each state).
Engine::Button* AddPlateButton(Engine::GameObject* object, Engine::Color normal,
                               Engine::Color highlighted, Engine::Color pressed);
Engine::Button* AddIconButton(Engine::GameObject* parent, const std::string& name,
                              const std::string& icon, std::function<void()> onClick);

// A top object holding one layout: a canvas whose short side is 540 units, filling the screen.
Engine::GameObject* LayoutRoot(Engine::Runtime& runtime, const std::string& name);
// The switcher that shows the layout fitting the screen, on the screen's own object.
void AddLayoutSwitcher(Engine::GameObject* host, Engine::GameObject* portrait,
                       Engine::GameObject* landscape);

// The fallback-font service with the app's table. Every scene may add it: the first one wins
// and survives scene loads, later copies remove themselves.
void AddFontsFallbackManager(Engine::Runtime& runtime);

}  // namespace GW::Kit
