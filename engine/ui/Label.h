#pragma once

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
    void SetLineSpacing(float multiple);
    // Markup is shown as typed when off.
    void SetRichText(bool on);

    // From the last layout (made by the last draw).
    int LineCount() const { return m_layout.Lines; }
    int MissingGlyphs() const { return m_layout.MissingGlyphs; }
    // Size of the laid-out text in layout units.
    Vec2 TextSize() const {
        return {m_layout.Width / m_layoutScale, m_layout.Height / m_layoutScale};
    }
    const TextLayout& Layout() const { return m_layout; }
    int SpriteCount() const;
    // How often the text was laid out and rendered (tests of the caches).
    int RebuildCount() const { return m_rebuilds; }

    void Draw(const UiDrawContext& context) override;
    void Describe(nlohmann::json& out) const override;

private:
    void Invalidate() {
        m_dirty = true;
        MarkLayoutChanged();
    }
    void Rebuild(const UiDrawContext& ctx, float boxW, float boxH);

    std::string m_text;
    FontPtr m_font;
    float m_fontSize = 24;
    HorizontalAlignment m_horizontal = HorizontalAlignment::Left;
    VerticalAlignment m_vertical = VerticalAlignment::Top;
    TextWrapping m_wrapping = TextWrapping::Wrap;
    float m_lineSpacing = 1;
    bool m_richText = true;

    // What the cached drawing was made for.
    bool m_dirty = true;
    float m_layoutScale = 1;
    float m_boxW = -1, m_boxH = -1;
    uint64_t m_renderer = 0;
    uint64_t m_seenGlobalFontRevision = 0;
    uint64_t m_fontChainRevision = 0;
    TextLayout m_layout;
    std::vector<TexturePtr> m_textures;  // one per layout item
    int m_rebuilds = 0;
};

}  // namespace Engine
