// Text layout: [1] code points and fonts, [2] clusters and break opportunities, [3] lines,
// [4] runs placed on baselines.
#include "engine/ui/TextLayout.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "base/Utf8.h"
#include "engine/ui/LineBreaks.h"

namespace Engine {

namespace {

// [1] ------------------------------------------------------------------------------------------

// Broken bytes show as U+FFFD, one per invalid sequence.
bool DecodeUtf8(const std::string& s, size_t& i, char32_t& cp) {
    // MakeClusters relies on i having moved past the bytes read: those from its old to its new
    // value become the cluster's text.
    cp = Utf8::NextCodePoint(s, i).value_or(0xFFFD);
    return true;
}

// The joiners 0x200D and 0x200C and the variation selectors from 0xFE00 count as marks too, so
// they stay with the character before them instead of opening a cluster in another font.
bool IsCombining(char32_t c) {
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x0483 && c <= 0x0489) || c == 0x0E31 ||
           (c >= 0x0E34 && c <= 0x0E3A) || (c >= 0x0E47 && c <= 0x0E4E) || c == 0x0EB1 ||
           (c >= 0x0EB4 && c <= 0x0EBC) || (c >= 0x0EC8 && c <= 0x0ECD) ||
           (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
           (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE00 && c <= 0xFE0F) ||
           (c >= 0xFE20 && c <= 0xFE2F) || c == 0x3099 || c == 0x309A || c == 0x200D || c == 0x200C;
}

// U+2060 WORD JOINER: no line break on either side. It is never drawn (it joins the cluster
// before it without its bytes), so a font without it shows no box and shaping sees the text as
// written without it.
constexpr char32_t WORD_JOINER = 0x2060;

// The no-break space 0x00A0 is left out, so it neither offers a break nor gets trimmed at a line's
// end.
bool IsSpace(char32_t c) {
    return c == ' ' || c == '\t' || c == 0x3000;
}

// Hangul syllables, which start at 0xAC00, lie outside these ranges, so text made of them breaks
// at its spaces and not between syllables.
bool IsCjk(char32_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
}

// Thai consonants, leading vowels and digits begin a syllable; following vowels, marks and the
// repetition and abbreviation signs never do.
char32_t FirstCodePoint(std::string_view text) {
    size_t at = 0;
    return Utf8::NextCodePoint(text, at).value_or(0);
}
bool StartsThaiSyllable(std::string_view text) {
    const char32_t c = FirstCodePoint(text);
    return (c >= 0x0E01 && c <= 0x0E2E) || (c >= 0x0E40 && c <= 0x0E44) ||
           (c >= 0x0E50 && c <= 0x0E59);
}
bool LeadingThaiVowel(std::string_view text) {
    const char32_t c = FirstCodePoint(text);
    return c >= 0x0E40 && c <= 0x0E44;
}

// Characters that must not start a line (closing punctuation) or end one (opening brackets).
bool NoBreakBefore(char32_t c) {
    // The ASCII marks matter beside CJK characters, the one case in which MakeClusters asks this
    // question.
    static const char32_t list[] = {U'、', U'。', U'，', U'．', U'）', U'」', U'』', U'】', U'〉',
                                    U'》', U'！', U'？', U'：', U'；', U'ー', U'ッ', U'っ', U'ゃ',
                                    U'ゅ', U'ょ', U',',  U'.',  U')',  U'!',  U'?'};
    return std::find(std::begin(list), std::end(list), c) != std::end(list);
}
bool NoBreakAfter(char32_t c) {
    static const char32_t list[] = {U'（', U'「', U'『', U'【', U'〈', U'《', U'('};
    return std::find(std::begin(list), std::end(list), c) != std::end(list);
}

// Scripts that shape with their own rules, by a one-byte index (0: none).
constexpr const char* SCRIPTS[] = {nullptr, "Thai", "Laoo"};
uint8_t ScriptOf(char32_t c) {
    if (c >= 0x0E00 && c <= 0x0E7F)
        return 1;
    if (c >= 0x0E80 && c <= 0x0EFF)
        return 2;
    return 0;
}

// Searches depth first: the font itself, then each fallback with its own fallbacks before the next
// one. The depth limit ends the search even when fonts name each other as fallbacks.
const Font* FindInChain(const Font* font, char32_t cp, int depth) {
    if (font->HasGlyph(cp))
        return font;
    if (depth >= 4)
        return nullptr;
    for (auto& f : font->Fallbacks())
        if (const Font* found = FindInChain(f.get(), cp, depth + 1))
            return found;
    return nullptr;
}

// [2] ------------------------------------------------------------------------------------------

// A base character with its combining marks (or one sprite), in one font, style and colour.
// A long text has hundreds of thousands of them while it is laid out, so a cluster is small (32
// bytes): its text is a stretch of its span's, or, for marks after a word joiner, the builder's.
constexpr uint32_t OWN_TEXT = UINT32_MAX;

struct Cluster {
    uint32_t SpanIndex = 0;
    uint32_t End = 0;  // byte offset in the span's text just after this cluster
    // OWN_TEXT as the length: the text is in the builder's OwnTexts.
    uint32_t TextBegin = 0, TextLength = 0;
    const Font* FontUsed = nullptr;
    uint8_t Script = 0;  // index into SCRIPTS
    bool IsSprite = false;
    bool IsSpace = false;
    bool BreakAfter = false;  // a line may end after this cluster
    bool HardBreak = false;   // a line break (carries no text)
    bool Joined = false;      // a word joiner follows: no line may end after this cluster
    bool Cjk = false;         // an ideograph, kana or other CJK character
    bool Closing = false;     // closing punctuation, which never starts a line
};

struct Builder {
    const std::vector<RichTextSpan>& Spans;
    const TextLayoutSettings& S;
    std::vector<Cluster> Clusters;
    int Missing = 0;
    TextEngine::Metrics PrimaryMetrics;
    // Shaped widths by face, script and text: a long text measures the same words again and
    // again while it breaks its lines, and every line twice while it places them. Shaping the
    // same text in the same face always gives the same width.
    mutable std::unordered_map<std::string, int> Widths;
    mutable std::string WidthKey;
    // Cluster texts that are not one stretch of their span's text, by cluster.
    std::unordered_map<size_t, std::string> OwnTexts;

    std::string_view TextOf(const Cluster& c) const {
        if (c.TextLength == OWN_TEXT)
            return OwnTexts.at(static_cast<size_t>(&c - Clusters.data()));
        return std::string_view(Spans[c.SpanIndex].Text).substr(c.TextBegin, c.TextLength);
    }

    int ShapedWidth(TextEngine::Face* face, std::string_view text, const char* script) const {
        WidthKey.assign(reinterpret_cast<const char*>(&face), sizeof face);
        WidthKey.append(reinterpret_cast<const char*>(&script), sizeof script);
        WidthKey.append(text);
        auto it = Widths.find(WidthKey);
        if (it == Widths.end())
            it = Widths.emplace(WidthKey, TextEngine::Measure(face, text, script)).first;
        return it->second;
    }

    float SpriteHeight() const { return std::round(S.PixelSize * 1.05f); }
    float SpriteWidth(const Sprite& sp) const {
        Vec2 n = sp.NaturalSize();
        // At a pixel size of 20 the height is 21, so a picture twice as wide as high takes 42. One
        // of unknown size is treated as a square.
        return n.X > 0 && n.Y > 0 ? std::round(SpriteHeight() * n.X / n.Y) : SpriteHeight();
    }

    void MakeClusters() {
        const Font* primary = S.Primary;
        // At most one cluster per code point or span, so the vector does not grow on the way
        // (except for stray continuation bytes, each a U+FFFD of its own).
        size_t most = 0;
        for (const RichTextSpan& span : Spans) {
            ++most;
            for (char byte : span.Text)
                most += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
        }
        Clusters.reserve(most);
        static_assert(sizeof(Cluster) <= 32);
        for (size_t si = 0; si < Spans.size(); ++si) {
            const RichTextSpan& span = Spans[si];
            if (span.Type == RichTextSpan::Kind::LineBreak) {
                Cluster c;
                c.SpanIndex = static_cast<uint32_t>(si);
                c.HardBreak = true;
                Clusters.push_back(std::move(c));
                continue;
            }
            if (span.Type == RichTextSpan::Kind::Sprite) {
                // Where a line may break beside it is decided once its neighbours are known
                // (GlueSprites).
                Cluster c;
                c.SpanIndex = static_cast<uint32_t>(si);
                c.IsSprite = true;
                Clusters.push_back(std::move(c));
                continue;
            }
            const std::string& t = span.Text;
            size_t i = 0;
            char32_t prev = 0;
            while (i < t.size()) {
                size_t start = i;
                char32_t cp;
                DecodeUtf8(t, i, cp);
                std::string_view bytes(t.data() + start, i - start);
                if (cp == WORD_JOINER) {
                    if (!Clusters.empty() && !Clusters.back().HardBreak) {
                        Clusters.back().Joined = true;
                        Clusters.back().BreakAfter = false;
                        if (Clusters.back().SpanIndex == si)
                            Clusters.back().End = static_cast<uint32_t>(i);
                    }
                    continue;
                }
                if (IsCombining(cp) && !Clusters.empty() && !Clusters.back().IsSprite &&
                    !Clusters.back().HardBreak && Clusters.back().SpanIndex == si) {
                    Cluster& base = Clusters.back();
                    if (!base.FontUsed->HasGlyph(cp) && !FindInChain(primary, cp, 0))
                        ++Missing;
                    if (base.TextLength == OWN_TEXT) {
                        OwnTexts[Clusters.size() - 1] += bytes;
                    } else if (base.TextBegin + base.TextLength == start) {
                        base.TextLength += static_cast<uint32_t>(bytes.size());
                    } else {
                        // A word joiner lies between: the text goes on without it.
                        std::string own(TextOf(base));
                        own += bytes;
                        OwnTexts[Clusters.size() - 1] = std::move(own);
                        base.TextLength = OWN_TEXT;
                    }
                    base.End = static_cast<uint32_t>(i);
                    continue;
                }
                Cluster c;
                c.SpanIndex = static_cast<uint32_t>(si);
                c.End = static_cast<uint32_t>(i);
                c.TextBegin = static_cast<uint32_t>(start);
                c.TextLength = static_cast<uint32_t>(bytes.size());
                c.IsSpace = IsSpace(cp);
                c.Script = ScriptOf(cp);
                c.Cjk = IsCjk(cp);
                c.Closing = NoBreakBefore(cp);
                if (c.IsSpace && !Clusters.empty() && Clusters.back().FontUsed &&
                    !Clusters.back().IsSprite) {
                    c.FontUsed = Clusters.back().FontUsed;
                    c.Script = Clusters.back().Script;
                } else if (cp < 0x20) {
                    c.FontUsed = primary;
                } else {
                    c.FontUsed = FindInChain(primary, cp, 0);
                    if (!c.FontUsed) {
                        c.FontUsed = primary;
                        ++Missing;
                    }
                }
                if (!Clusters.empty()) {
                    Cluster& p = Clusters.back();
                    if (!c.IsSpace && !p.HardBreak && !p.IsSprite && !p.Joined && prev != 0 &&
                        !p.IsSpace && (IsCjk(prev) || IsCjk(cp)) && !NoBreakBefore(cp) &&
                        !NoBreakAfter(prev))
                        p.BreakAfter = true;
                }
                c.BreakAfter = c.IsSpace;
                prev = cp;
                Clusters.push_back(std::move(c));
            }
        }
    }

    // An inline icon stands for a word of the text: it belongs with the word after it ("[who]
    // Who locked the door?"), or with the word before it when it ends its paragraph, and a line
    // never separates the two, spaces between them or not. Before it (or after an icon that
    // ends a paragraph) a line may break as beside any word.
    void GlueSprites() {
        const size_t n = Clusters.size();
        for (size_t k = 0; k < n; ++k) {
            if (!Clusters[k].IsSprite)
                continue;
            size_t next = k + 1;
            while (next < n && Clusters[next].IsSpace)
                ++next;
            const bool wordFollows = next < n && !Clusters[next].HardBreak;
            if (wordFollows) {
                for (size_t s = k; s < next; ++s)
                    Clusters[s].BreakAfter = false;
                if (k > 0 && !Clusters[k - 1].Joined &&
                    (Clusters[k - 1].IsSpace || Clusters[k - 1].Cjk))
                    Clusters[k - 1].BreakAfter = true;
                continue;
            }
            Clusters[k].BreakAfter = true;
            for (size_t s = k; s > 0 && (Clusters[s - 1].IsSpace || s == k); --s)
                if (!Clusters[s - 1].HardBreak)
                    Clusters[s - 1].BreakAfter = false;
        }
    }

    // Thai is written without spaces between words: its break opportunities come from a
    // dictionary, so that a wrapped line never ends inside a word.
    void MarkDictionaryBreaks() {
        size_t k = 0;
        while (k < Clusters.size()) {
            size_t si = Clusters[k].SpanIndex;
            size_t end = k;
            bool thai = false;
            while (end < Clusters.size() && Clusters[end].SpanIndex == si) {
                thai = thai || Clusters[end].Script != 0;
                ++end;
            }
            if (thai && Spans[si].Type == RichTextSpan::Kind::Text) {
                std::vector<size_t> breaks = DictionaryLineBreaks(Spans[si].Text);
                for (size_t c = k; c + 1 < end; ++c) {
                    Cluster& here = Clusters[c];
                    if ((here.Script || Clusters[c + 1].Script) && !here.Joined &&
                        std::binary_search(breaks.begin(), breaks.end(), here.End))
                        here.BreakAfter = true;
                }
                MarkNameEdges(k, end);
            }
            k = end;
        }
    }

    // Characters joined by word joiners are a name kept whole, and so a word: the dictionary,
    // which cannot read a name through its joiners, often finds no break at its edges (the
    // characters beside it seem to belong to it), so both edges become break opportunities.
    void MarkNameEdges(size_t begin, size_t end) {
        for (size_t c = begin; c + 1 < end; ++c) {
            Cluster& here = Clusters[c];
            const Cluster& next = Clusters[c + 1];
            if (here.Joined || !here.Script || !next.Script || here.IsSpace || next.IsSpace ||
                !StartsThaiSyllable(TextOf(next)) || LeadingThaiVowel(TextOf(here)))
                continue;
            const bool nameStarts = next.Joined;
            const bool nameEnds = c > begin && Clusters[c - 1].Joined;
            if (nameStarts || nameEnds)
                here.BreakAfter = true;
        }
    }

    TextEngine::Face* FaceOf(const Cluster& c) const {
        return c.FontUsed ? c.FontUsed->FaceFor(S.PixelSize, Spans[c.SpanIndex].Style) : nullptr;
    }

    // Clusters in one run are shaped and drawn as one piece, so all that an Item holds once must
    // agree: font, script, style and colour. Span borders alone do not split a run.
    bool SameRun(const Cluster& a, const Cluster& b) const {
        if (a.IsSprite || b.IsSprite || a.HardBreak || b.HardBreak)
            return false;
        const RichTextSpan& sa = Spans[a.SpanIndex];
        const RichTextSpan& sb = Spans[b.SpanIndex];
        return a.FontUsed == b.FontUsed && a.Script == b.Script && sa.Style == sb.Style &&
               sa.HasColor == sb.HasColor && sa.Color == sb.Color;
    }

    // Width of clusters [b, e), shaped run by run.
    float Measure(size_t b, size_t e) const {
        float w = 0;
        size_t i = b;
        std::string run;
        while (i < e) {
            const Cluster& c = Clusters[i];
            if (c.HardBreak) {
                ++i;
                continue;
            }
            if (c.IsSprite) {
                w += SpriteWidth(Spans[c.SpanIndex].Picture);
                ++i;
                continue;
            }
            run = TextOf(c);
            size_t j = i + 1;
            while (j < e && SameRun(c, Clusters[j]))
                run += TextOf(Clusters[j++]);
            w += static_cast<float>(ShapedWidth(FaceOf(c), run, SCRIPTS[c.Script]));
            i = j;
        }
        return w;
    }

    // [3] --------------------------------------------------------------------------------------

    struct Line {
        size_t Begin, End;  // clusters; End excludes trailing spaces
    };

    std::vector<Line> BreakLines() const {
        std::vector<Line> lines;
        bool wrap = S.Wrapping == TextWrapping::Wrap && S.BoxWidth > 0;
        size_t n = Clusters.size();
        size_t lineStart = 0;
        float lineWidth = 0;
        size_t i = 0;
        auto trimmedEnd = [&](size_t b, size_t e) {
            while (e > b && Clusters[e - 1].IsSpace)
                --e;
            return e;
        };
        auto endLine = [&](size_t e) {
            lines.push_back({lineStart, trimmedEnd(lineStart, e)});
            lineStart = e;
            lineWidth = 0;
        };
        while (i < n) {
            if (Clusters[i].HardBreak) {
                endLine(i);
                lineStart = ++i;
                continue;
            }
            // The next unbreakable piece: clusters up to and including a break opportunity.
            size_t j = i;
            while (j < n && !Clusters[j].HardBreak && !Clusters[j].BreakAfter)
                ++j;
            if (j < n && !Clusters[j].HardBreak)
                ++j;
            size_t wordEnd = trimmedEnd(i, j);
            float word = Measure(i, wordEnd);
            float full = wordEnd == j ? word : Measure(i, j);
            if (!wrap || lineWidth + word <= S.BoxWidth) {
                lineWidth += full;
                i = j;
                continue;
            }
            if (i > lineStart) {
                endLine(i);
                continue;  // Retry the piece on the fresh line.
            }
            // A piece wider than the whole line: cut it between clusters.
            size_t k = i + 1;
            while (k < wordEnd && Measure(i, k + 1) <= S.BoxWidth)
                ++k;
            endLine(k);
            i = k;
        }
        if (lineStart < n || lines.empty() || (n > 0 && Clusters[n - 1].HardBreak))
            lines.push_back({lineStart, trimmedEnd(lineStart, n)});
        if (wrap)
            KeepCjkOrphansCompany(lines);
        return lines;
    }

    // A wrapped CJK paragraph whose last line would hold one character alone (closing
    // punctuation aside) takes the last character of the line above down with it.
    void KeepCjkOrphansCompany(std::vector<Line>& lines) const {
        for (size_t li = 1; li < lines.size(); ++li) {
            Line& above = lines[li - 1];
            Line& last = lines[li];
            const bool paragraphEnds =
                li + 1 == lines.size() ||
                std::any_of(Clusters.begin() + static_cast<std::ptrdiff_t>(last.End),
                            Clusters.begin() + static_cast<std::ptrdiff_t>(lines[li + 1].Begin),
                            [](const Cluster& c) { return c.HardBreak; });
            const bool wrapped =
                std::none_of(Clusters.begin() + static_cast<std::ptrdiff_t>(above.End),
                             Clusters.begin() + static_cast<std::ptrdiff_t>(last.Begin),
                             [](const Cluster& c) { return c.HardBreak; });
            if (!paragraphEnds || !wrapped)
                continue;
            size_t characters = 0;
            bool cjk = true;
            for (size_t i = last.Begin; i < last.End; ++i) {
                if (Clusters[i].Closing)
                    continue;
                ++characters;
                cjk = cjk && Clusters[i].Cjk;
            }
            if (characters != 1 || !cjk)
                continue;
            // The new break must be one the text allows, and the line above keeps two characters.
            const size_t k = last.Begin - 1;
            if (k < above.Begin + 2 || above.End != last.Begin || !Clusters[k].Cjk ||
                Clusters[k].Closing || !Clusters[k - 1].BreakAfter ||
                Measure(k, last.End) > S.BoxWidth)
                continue;
            above.End = k;
            last.Begin = k;
        }
    }

    // [4] --------------------------------------------------------------------------------------

    TextLayout Place(const std::vector<Line>& lines) const {
        TextLayout out;
        out.Lines = static_cast<int>(lines.size());
        out.MissingGlyphs = Missing;
        struct Placed {
            size_t Begin, End;
            float Width, Ascent, Descent, Skip;
        };
        std::vector<Placed> placed;
        float total = 0;
        for (auto& l : lines) {
            Placed p{l.Begin,
                     l.End,
                     0,
                     static_cast<float>(PrimaryMetrics.Ascent),
                     static_cast<float>(PrimaryMetrics.Descent),
                     static_cast<float>(PrimaryMetrics.LineSkip)};
            for (size_t i = l.Begin; i < l.End; ++i) {
                const Cluster& c = Clusters[i];
                if (c.IsSprite || c.HardBreak || c.FontUsed == S.Primary)
                    continue;
                auto m = TextEngine::GetMetrics(FaceOf(c));
                p.Ascent = std::max(p.Ascent, static_cast<float>(m.Ascent));
                p.Descent = std::max(p.Descent, static_cast<float>(m.Descent));
                p.Skip = std::max(p.Skip, static_cast<float>(m.LineSkip));
            }
            p.Width = Measure(l.Begin, l.End);
            placed.push_back(p);
            total += std::round(p.Skip * S.LineSpacing);
        }
        float lastLineExtra = placed.empty() ? 0
                                             : placed.back().Ascent + placed.back().Descent -
                                                   std::round(placed.back().Skip * S.LineSpacing);
        out.Height = total + std::max(0.f, lastLineExtra);
        float y = 0;
        if (S.Vertical == VerticalAlignment::Middle)
            y = std::round((S.BoxHeight - out.Height) / 2);
        else if (S.Vertical == VerticalAlignment::Bottom)
            y = S.BoxHeight - out.Height;
        for (auto& p : placed) {
            out.Width = std::max(out.Width, p.Width);
            float x = 0;
            if (S.Horizontal == HorizontalAlignment::Center)
                x = std::round((S.BoxWidth - p.Width) / 2);
            else if (S.Horizontal == HorizontalAlignment::Right)
                x = S.BoxWidth - p.Width;
            float baseline = y + p.Ascent;
            size_t i = p.Begin;
            while (i < p.End) {
                const Cluster& c = Clusters[i];
                const RichTextSpan& span = Spans[c.SpanIndex];
                TextLayout::Item item;
                item.HasColor = span.HasColor;
                item.Color = span.Color;
                if (c.HardBreak) {
                    ++i;
                    continue;
                }
                if (c.IsSprite) {
                    float w = SpriteWidth(span.Picture), h = SpriteHeight();
                    item.IsSprite = true;
                    item.Picture = span.Picture;
                    // Sits on the baseline, sunk a little as capitals and digits seem to be.
                    item.Box = {x, std::round(baseline + S.PixelSize * 0.12f - h), w, h};
                    x += w;
                    out.Items.push_back(std::move(item));
                    ++i;
                    continue;
                }
                size_t j = i + 1;
                item.Text = TextOf(c);
                while (j < p.End && SameRun(c, Clusters[j]))
                    item.Text += TextOf(Clusters[j++]);
                item.Face = FaceOf(c);
                item.Script = SCRIPTS[c.Script];
                auto m = TextEngine::GetMetrics(item.Face);
                float w = static_cast<float>(ShapedWidth(item.Face, item.Text, item.Script));
                item.Box = {x, baseline - m.Ascent, w, static_cast<float>(m.Ascent + m.Descent)};
                x += w;
                out.Items.push_back(std::move(item));
                i = j;
            }
            y += std::round(p.Skip * S.LineSpacing);
        }
        return out;
    }
};

}  // namespace

TextLayout TextLayout::Build(const std::vector<RichTextSpan>& spans,
                             const TextLayoutSettings& settings) {
    TextLayout empty;
    if (!settings.Primary || settings.PixelSize <= 0)
        return empty;
    Builder b{spans, settings, {}, 0, {}, {}, {}, {}};
    b.PrimaryMetrics = TextEngine::GetMetrics(settings.Primary->FaceFor(settings.PixelSize, 0));
    b.MakeClusters();
    b.MarkDictionaryBreaks();
    b.GlueSprites();
    return b.Place(b.BreakLines());
}

}  // namespace Engine
