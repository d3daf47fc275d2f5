/*
 * Lays out a text and draws it as one texture per layout item, reusing both from frame to frame. A
 * changed property calls Invalidate; the next Draw or LayOutForWidth runs CheckFonts, then
 * NeedsLayout, then if needed Rebuild, which splits the text into spans and builds a TextLayout.
 * That order matters, as CheckFonts reports a changed font through m_dirty. Draw then fetches
 * missing pictures and places the items in the object's rectangle. The cache sits in Drawing,
 * absent until the first layout, so size and count queries answer zero before that.
 */
#include "engine/ui/Label.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/ui/FontRegistry.h"
#include "engine/ui/RectTransform.h"

namespace Engine {

// What the drawing was made for, its layout, and one picture per layout item; in a scroll view
// only the items near its viewport hold theirs.
struct Label::Drawing final : DrawCache {
    // Pixels per layout unit that Layout was built with; sizes in Layout are in pixels and are
    // divided by it to get units.
    float LayoutScale = 1;
    float BoxW = -1, BoxH = -1;
    uint64_t Renderer = 0;
    uint64_t FontChainRevision = 0;
    // The fonts' global revision when the chain was last compared.
    uint64_t SeenGlobalFontRevision = 0;
    int Rebuilds = 0;
    TextLayout Layout;
    std::vector<TexturePtr> Textures;  // by layout item; empty until the first draw
    bool TexturesMade = false;

    void ReleaseTextures() override {
        Textures = {};
        TexturesMade = false;
    }
};

namespace {
// Lets Layout return a reference before the first layout exists.
const TextLayout EMPTY_LAYOUT;
}  // namespace

Label::Label() : m_font(FontRegistry::Default()) {
    // Text lets the pointer through to the control beneath it.
    RaycastTarget = false;
}

Label::Label(std::string text) : Label() {
    m_text = std::move(text);
}

// m_drawing is left out, so a copy makes its own layout and pictures when first drawn.
Label::Label(const Label& other)
    : Cloneable(other),
      m_text(other.m_text),
      m_font(other.m_font),
      m_fontSize(other.m_fontSize),
      m_lineSpacing(other.m_lineSpacing),
      m_horizontal(other.m_horizontal),
      m_vertical(other.m_vertical),
      m_wrapping(other.m_wrapping),
      m_richText(other.m_richText) {}

Label::~Label() = default;

Vec2 Label::TextSize() const {
    if (!m_drawing)
        return {};
    return {m_drawing->Layout.Width / m_drawing->LayoutScale,
            m_drawing->Layout.Height / m_drawing->LayoutScale};
}

const TextLayout& Label::Layout() const {
    return m_drawing ? m_drawing->Layout : EMPTY_LAYOUT;
}

int Label::RebuildCount() const {
    return m_drawing ? m_drawing->Rebuilds : 0;
}

bool Label::HoldsTextures() const {
    return m_drawing && m_drawing->TexturesMade;
}

bool Label::HoldsPicture(size_t item) const {
    return m_drawing && item < m_drawing->Textures.size() && m_drawing->Textures[item];
}

size_t Label::PictureCount() const {
    if (!m_drawing)
        return 0;
    return static_cast<size_t>(std::count_if(m_drawing->Textures.begin(), m_drawing->Textures.end(),
                                             [](const TexturePtr& t) { return t != nullptr; }));
}

void Label::SetText(std::string text) {
    // Setting the same value again, even once per frame, costs no new layout; the other setters do
    // the same.
    if (text == m_text)
        return;
    m_text = std::move(text);
    Invalidate();
}

std::string Label::PlainText() const {
    return m_richText ? RichText::PlainText(m_text) : m_text;
}

void Label::SetFont(FontPtr font) {
    if (font == m_font)
        return;
    m_font = std::move(font);
    Invalidate();
}

void Label::SetFontSize(float size) {
    if (size == m_fontSize)
        return;
    m_fontSize = size;
    Invalidate();
}

void Label::SetAlignment(HorizontalAlignment h, VerticalAlignment v) {
    if (h == m_horizontal && v == m_vertical)
        return;
    m_horizontal = h, m_vertical = v;
    Invalidate();
}

void Label::SetWrapping(TextWrapping wrapping) {
    if (wrapping == m_wrapping)
        return;
    m_wrapping = wrapping;
    Invalidate();
}

void Label::SetLineSpacing(float multiple) {
    if (multiple == m_lineSpacing)
        return;
    m_lineSpacing = multiple;
    Invalidate();
}

void Label::SetRichText(bool on) {
    if (on == m_richText)
        return;
    m_richText = on;
    Invalidate();
}

int Label::SpriteCount() const {
    int n = 0;
    for (auto& item : Layout().Items)
        n += item.IsSprite ? 1 : 0;
    return n;
}

float Label::LayOutForWidth(float width, float pixelScale) {
    CheckFonts();
    // The caller gives no box height, so the last one is used, or 0. Text not aligned to the top
    // is laid out again in Draw if the real height differs. NeedsLayout is true without a drawing,
    // so m_drawing exists at the return.
    const float height = m_drawing ? m_drawing->BoxH : 0;
    if (NeedsLayout(pixelScale, width, height))
        Rebuild(pixelScale, width, height);
    return m_drawing->Layout.Height / m_drawing->LayoutScale;
}

void Label::CheckFonts() {
    // The global revision moves with a fallback change of any font, so it is compared first; this
    // font's own chain is looked at only when it moved. A label that is already dirty skips this,
    // as Rebuild records both revisions.
    if (m_drawing && !m_dirty && m_drawing->SeenGlobalFontRevision != Font::GlobalRevision()) {
        m_drawing->SeenGlobalFontRevision = Font::GlobalRevision();
        if (m_font && m_font->ChainRevision() != m_drawing->FontChainRevision)
            m_dirty = true;
    }
}

bool Label::NeedsLayout(float pixelScale, float boxW, float boxH) const {
    // The height only moves the lines of a text that is not aligned to the top.
    return !m_drawing || m_dirty || boxW != m_drawing->BoxW ||
           (m_vertical != VerticalAlignment::Top && boxH != m_drawing->BoxH) ||
           pixelScale != m_drawing->LayoutScale;
}

void Label::Rebuild(float pixelScale, float boxW, float boxH) {
    m_dirty = false;
    if (!m_drawing)
        m_drawing = std::make_unique<Drawing>();
    Drawing& d = *m_drawing;
    ++d.Rebuilds;
    d.BoxW = boxW, d.BoxH = boxH;
    d.LayoutScale = pixelScale;
    d.FontChainRevision = m_font ? m_font->ChainRevision() : 0;
    d.SeenGlobalFontRevision = Font::GlobalRevision();

    std::vector<RichTextSpan> spans;
    if (m_richText) {
        spans = RichText::Parse(m_text);
    } else {
        // Markup off: only line breaks are structure.
        size_t start = 0;
        while (start <= m_text.size()) {
            size_t nl = m_text.find('\n', start);
            RichTextSpan s;
            s.Text = m_text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
            // Empty pieces are dropped but their breaks stay: "a", two newlines and "b" give text,
            // break, break, text, which keeps the blank line.
            if (!s.Text.empty())
                spans.push_back(std::move(s));
            if (nl == std::string::npos)
                break;
            spans.push_back({RichTextSpan::Kind::LineBreak, {}, 0, false, {}, {}});
            start = nl + 1;
        }
    }
    TextLayoutSettings settings;
    settings.Primary = m_font.get();
    // Size 24 at scale 1.5 asks for 36 pixels; a size that rounds to 0 is raised to 1.
    settings.PixelSize = std::max(1, static_cast<int>(std::lround(m_fontSize * pixelScale)));
    settings.BoxWidth = boxW * pixelScale;
    settings.BoxHeight = boxH * pixelScale;
    settings.Horizontal = m_horizontal;
    settings.Vertical = m_vertical;
    settings.Wrapping = m_wrapping;
    settings.LineSpacing = m_lineSpacing;
    d.Layout = TextLayout::Build(spans, settings);
    // Pictures are matched to items by index, so those of the old layout must go.
    d.ReleaseTextures();
}

void Label::Draw(const UiDrawContext& ctx) {
    const RectF& rect = ctx.Transform.CachedRect();
    CheckFonts();
    if (NeedsLayout(ctx.PixelScale, rect.W, rect.H))
        Rebuild(ctx.PixelScale, rect.W, rect.H);
    Drawing& d = *m_drawing;
    // A top-aligned text is not laid out again for a new height, so the height is stored here for
    // LayOutForWidth to use.
    d.BoxH = rect.H;
    // Pictures were made for one renderer, so a new one starts without any.
    if (d.Renderer != ctx.Target.Id()) {
        d.ReleaseTextures();
        d.Renderer = ctx.Target.Id();
    }
    // After a layout or a release; an unchanged frame allocates nothing here.
    if (d.Textures.size() != d.Layout.Items.size())
        d.Textures.resize(d.Layout.Items.size());
    d.MarkDrawn(ctx.Target);
    Color base = EffectiveColor();
    // A text in a scroll view makes the pictures of the items within a viewport's height of the
    // view and lets go of those beyond three, so a long text costs what is shown, not its
    // length, and scrolling finds the next lines ready.
    float nearTop = 0, nearBottom = 0, farTop = 0, farBottom = 0;
    if (ctx.Clip) {
        const RectF& clip = *ctx.Clip;
        // A view at 100, 200 high, makes pictures between -100 and 500 and drops them outside -500
        // to 900. The band between keeps what it has, so small scrolls back and forth do not make
        // and drop the same picture.
        nearTop = clip.Y - clip.H, nearBottom = clip.Y + 2 * clip.H;
        farTop = clip.Y - 3 * clip.H, farBottom = clip.Y + 4 * clip.H;
    }
    // Items are in pixels from the box's top-left corner, y down; layout space has y up.
    float inv = 1 / d.LayoutScale;
    for (size_t i = 0; i < d.Layout.Items.size(); ++i) {
        const auto& item = d.Layout.Items[i];
        TexturePtr& t = d.Textures[i];
        if (ctx.Clip) {
            const RectF box = ctx.ToScreen({rect.X + item.Box.X * inv,
                                            rect.Y + rect.H - (item.Box.Y + item.Box.H) * inv,
                                            item.Box.W * inv, item.Box.H * inv});
            const float top = box.Y, bottom = box.Y + box.H;
            if (bottom < farTop || top > farBottom) {
                t = nullptr;
                continue;
            }
            if (!t && (bottom < nearTop || top > nearBottom))
                continue;
        }
        // A fetch that gave nothing leaves the slot null and is tried again at the next draw.
        if (!t) {
            t = item.IsSprite ? item.Picture.TextureFor(ctx.Target, static_cast<int>(item.Box.W),
                                                        static_cast<int>(item.Box.H))
                              : TextEngine::Render(ctx.Target, item.Face, item.Text, item.Script);
            d.TexturesMade = true;
        }
        if (!t)
            continue;
        // Sprites keep their own colours and a coloured span its own; both take just the alpha of
        // the label, so fading works on the whole text.
        Color tint = item.IsSprite   ? Color{255, 255, 255, base.A}
                     : item.HasColor ? item.Color * Color{255, 255, 255, base.A}
                                     : base;
        // Text textures are as tall as the face; use their own size so glyphs are not squeezed.
        float w = item.IsSprite ? item.Box.W : static_cast<float>(t->Width());
        float h = item.IsSprite ? item.Box.H : static_cast<float>(t->Height());
        // With the rectangle's top at 100 and scale 2, an item at 20, 30 high, spans 75 to 90: the
        // y axis is turned over and pixels become units.
        RectF local{rect.X + item.Box.X * inv, rect.Y + rect.H - (item.Box.Y + h) * inv, w * inv,
                    h * inv};
        ctx.DrawTexture(*t, local, tint);
    }
}

void Label::Describe(nlohmann::json& out) const {
    // The raw text, with any markup still in it, unlike PlainText.
    out["text"] = m_text;
}

}  // namespace Engine
