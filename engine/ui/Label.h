#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/ui/Font.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/TextLayout.h"

namespace Engine {

// Rich text in its object's rectangle (see RichText for the markup): word wrap, alignment,
// automatic line height, per-character fallback through the font's fallback list. The text is
// laid out and rendered when it (or the font, its fallbacks, the size or the box) changes; an
// unchanged label draws its cached pictures and allocates nothing.
class Label final : public Cloneable<Label, Graphic> {
public:
    Label();
    explicit Label(std::string text);
    // A copy starts without a drawing: it lays out and renders on its first draw.
    Label(const Label& other);
    ~Label() override;

    const std::string& Text() const { return m_text; }
    void SetText(std::string text);
    // The text without markup.
    std::string PlainText() const;

    const FontPtr& GetFont() const { return m_font; }
    void SetFont(FontPtr font);
    float FontSize() const { return m_fontSize; }
    void SetFontSize(float size);
    HorizontalAlignment Horizontal() const { return m_horizontal; }
    VerticalAlignment Vertical() const { return m_vertical; }
    void SetAlignment(HorizontalAlignment h, VerticalAlignment v = VerticalAlignment::Top);
    TextWrapping Wrapping() const { return m_wrapping; }
    void SetWrapping(TextWrapping wrapping);
    float LineSpacing() const { return m_lineSpacing; }
    void SetLineSpacing(float multiple);
    // Markup is shown as typed when off.
    void SetRichText(bool on);

    // Lays the text out for a box `width` units wide at `pixelScale` screen pixels a unit, as a
    // draw would, and returns the laid-out text's height in units. A draw in a box of that width
    // keeps this layout (a top-aligned text does not depend on its box's height), so a label
    // sized to its text is laid out once, not once to measure and once to draw.
    float LayOutForWidth(float width, float pixelScale);

    // From the last layout (made by the last draw or LayOutForWidth); empty before either.
    int LineCount() const { return Layout().Lines; }
    int MissingGlyphs() const { return Layout().MissingGlyphs; }
    // Size of the laid-out text in layout units.
    Vec2 TextSize() const;
    const TextLayout& Layout() const;
    int SpriteCount() const;
    // How often the text was laid out and rendered (tests of the caches).
    int RebuildCount() const;
    // Whether the label holds its rendered pictures (off screen for a frame, it does not).
    bool HoldsTextures() const;
    // Whether layout item `item` holds its picture, and how many items do: in a scroll view only
    // those near the viewport do.
    bool HoldsPicture(size_t item) const;
    size_t PictureCount() const;

    void Draw(const UiDrawContext& context) override;
    void Describe(nlohmann::json& out) const override;

private:
    struct Drawing;
    void Invalidate() {
        m_dirty = true;
        MarkLayoutChanged();
    }
    // Whether the fonts changed since the layout; marks the label dirty if so.
    void CheckFonts();
    bool NeedsLayout(float pixelScale, float boxW, float boxH) const;
    void Rebuild(float pixelScale, float boxW, float boxH);

    std::string m_text;
    FontPtr m_font;
    float m_fontSize = 24;
    float m_lineSpacing = 1;
    HorizontalAlignment m_horizontal = HorizontalAlignment::Left;
    VerticalAlignment m_vertical = VerticalAlignment::Top;
    TextWrapping m_wrapping = TextWrapping::Wrap;
    bool m_richText = true;

    bool m_dirty = true;
    // The layout and its pictures, made by the first draw: a label that is never drawn (off
    // screen in a long list, or headless) carries none of it.
    std::unique_ptr<Drawing> m_drawing;
};

}  // namespace Engine
