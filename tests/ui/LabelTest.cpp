#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "UiTestSupport.h"
#include "engine/render/TextEngine.h"
#include "engine/ui/FontRegistry.h"
#include "engine/ui/Label.h"
#include "engine/ui/RichText.h"

namespace GW::Test {
namespace {

using Engine::FontRegistry;
using Engine::Label;

class LabelTest : public UiTest {
protected:
    // Boxes count y from the bottom of the screen while image rows count from the top, so a box at
    // y = 200 with height 40 covers rows 60 to 99 of a 300 px screen.
    Label* MakeLabel(const std::string& text, float x, float y, float w, float h, float size = 20) {
        auto* label = Box("Label", x, y, w, h)->AddComponent<Label>(text);
        label->SetFontSize(size);
        return label;
    }
};

// ---- wrapping --------------------------------------------------------------------------------

struct WrapCase {
    // Also used as the test's suffix, which GoogleTest limits to letters, digits and underscores
    // and wants unique in the suite. PrintTo shows it instead of a dump of the struct.
    std::string name;
    std::string text;
    int minLines;
    friend void PrintTo(const WrapCase& c, std::ostream* os) { *os << c.name; }
};

class LabelWrapTest : public LabelTest, public ::testing::WithParamInterface<WrapCase> {};

TEST_P(LabelWrapTest, TextStaysInsideItsRectangle) {
    FontRegistry::Default()->SetFallbacks(
        {FontRegistry::Get("NotoSansCJK-JP"), FontRegistry::Get("Loma")});
    // A 160 px wide box at x = 40 on a 400 px screen; text drawn outside it would show at x > 200.
    Label* label = MakeLabel(GetParam().text, 40, 20, 160, 260);
    auto image = Render();
    Engine::RectF ink = InkBounds(image, IsInk);
    ASSERT_GT(ink.W, 0) << "nothing drawn";
    EXPECT_GE(ink.X, 40);
    // The box ends at 40 + 160 = 200; one pixel of tolerance is added.
    EXPECT_LE(ink.X + ink.W, 201);
    // With minLines = 4 the ink below must be taller than 20 * 3 = 60 px, so the picture backs up
    // the label's own count.
    EXPECT_GE(label->LineCount(), GetParam().minLines);
    // The lines are stacked: the ink is several line heights tall.
    EXPECT_GT(ink.H, 20.f * (GetParam().minLines - 1));
    EXPECT_EQ(label->MissingGlyphs(), 0);
}

// The first text can break at spaces. The other three have none, so they reach two lines only if
// the label also breaks inside a long word, between Japanese characters and within a run of Thai.
INSTANTIATE_TEST_SUITE_P(
    Scripts, LabelWrapTest,
    ::testing::Values(
        WrapCase{
            "Words",
            "The lamplighter was last seen at the harbour steps, ladder in hand, before the fog",
            4},
        WrapCase{"LongWord", "Pneumonoultramicroscopicsilicovolcanoconiosis", 2},
        WrapCase{"Japanese", "霧の夜、灯台守は港の階段で最後に目撃された。", 2},
        WrapCase{"Thai", "ฆาตกรรมในคืนที่มีหมอกหนาทึบริมท่าเรือเก่า", 2}),
    [](const auto& info) { return info.param.name; });

// Thai has no spaces between words: a wrapped line must still end between two words.
TEST_F(LabelTest, ThaiWrapsBetweenWords) {
    FontRegistry::Default()->SetFallbacks({FontRegistry::Get("Loma")});
    const std::vector<std::string> words = {"ฆาตกรรม", "ใน", "คืน", "ที่",     "มี",  "หมอก",
                                            "หนา",     "ทึบ", "ริม", "ท่าเรือ", "เก่า"};
    std::string text;
    std::set<size_t> wordEnds;
    // Records the byte length of the text after each word as the allowed line ends. The first word
    // has seven letters of three bytes and gives 21; the second adds six and gives 27.
    for (const auto& word : words)
        wordEnds.insert((text += word).size());
    Label* label = MakeLabel(text, 40, 200, 130, 160);
    Render();
    ASSERT_GE(label->LineCount(), 3);
    // The runs of one line share their top edge.
    std::map<float, std::string> lines;
    // Using a float as the key works only because runs of one line have exactly the same Y. Their
    // text is appended in item order, which must be reading order.
    for (const auto& item : label->Layout().Items)
        lines[item.Box.Y] += item.Text;
    std::string joined;
    // The map yields lines by rising Y, top to bottom. The joined length after each line is a byte
    // offset that must be a word end; a break at 24, for example, would fall inside the second
    // word.
    for (const auto& [y, line] : lines) {
        joined += line;
        EXPECT_TRUE(wordEnds.count(joined.size())) << "line ends inside a word: " << line;
    }
    // Catches text lost, doubled or reordered at the breaks.
    EXPECT_EQ(joined, text);
}

// The text of each line, top to bottom (the runs of one line share their top edge).
std::vector<std::string> LinesOf(const Label& label) {
    std::map<float, std::string> lines;
    for (const auto& item : label.Layout().Items)
        lines[item.Box.Y] += item.Text;
    std::vector<std::string> out;
    for (const auto& [y, line] : lines)
        out.push_back(line);
    return out;
}

const std::string WORD_JOINER = "\u2060";

std::string WithoutJoiners(std::string text) {
    for (size_t at = text.find(WORD_JOINER); at != std::string::npos; at = text.find(WORD_JOINER))
        text.erase(at, WORD_JOINER.size());
    return text;
}

// Names that ICU's Thai dictionary does not know, joined as the content tool joins them.
const std::vector<std::string> THAI_NAMES = {
    "แ\u2060ส\u2060ง\u2060ส\u2060ป\u2060อ\u2060ต\u2060ไ\u2060ล\u2060ต์",
    "วิ\u2060ก\u2060เ\u2060ต\u2060อ\u2060ร์",
    "เ\u2060ก\u2060า\u2060ะ\u2060เ\u2060ค\u2060ล\u2060ซี\u2060ย์"};

// Whether some line of the label ends strictly inside one of the names.
bool BreaksInsideAName(const Label& label, const std::string& text) {
    std::vector<std::pair<size_t, size_t>> names;
    for (const auto& joined : THAI_NAMES) {
        const std::string name = WithoutJoiners(joined);
        for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1))
            names.emplace_back(at, at + name.size());
    }
    size_t end = 0;
    for (const auto& line : LinesOf(label)) {
        end += line.size();
        for (const auto& [from, to] : names)
            if (end > from && end < to)
                return true;
    }
    return false;
}

// Word joiners keep a name on one line at every width, and the same text without them breaks
// inside a name at some width: the dictionary alone does not keep them whole.
TEST_F(LabelTest, ThaiNamesJoinedByWordJoinersStayOnOneLine) {
    FontRegistry::Default()->SetFallbacks({FontRegistry::Get("Loma")});
    const std::string joined =
        "คุณ" + THAI_NAMES[1] + "ยืนอยู่ใต้" + THAI_NAMES[0] + "บน" + THAI_NAMES[2] + "ตอนเที่ยงคืน";
    const std::string plain = WithoutJoiners(joined);
    Label* label = MakeLabel(joined, 0, 0, 400, 300);
    bool plainBreaksInside = false;
    // From a little wider than the longest name: a name wider than the line is cut anyway.
    for (float width = 130; width <= 330; width += 4) {
        SCOPED_TRACE(width);
        label->Owner()->GetComponent<Engine::RectTransform>()->Place({0, 0}, {0, 0}, {0, 0},
                                                                     {width, 300});
        label->SetText(joined);
        Render();
        ASSERT_GE(label->LineCount(), 1);
        EXPECT_FALSE(BreaksInsideAName(*label, plain));
        std::string shown;
        for (const auto& line : LinesOf(*label))
            shown += line;
        EXPECT_EQ(shown, plain) << "a word joiner reached the text engine";
        EXPECT_EQ(label->MissingGlyphs(), 0);
        label->SetText(plain);
        Render();
        plainBreaksInside = plainBreaksInside || BreaksInsideAName(*label, plain);
    }
    EXPECT_TRUE(plainBreaksInside);
}

// The dictionary finds no break between "ไป" and a joined name: the name's edges are breaks.
TEST_F(LabelTest, AJoinedThaiNameMayStartALine) {
    FontRegistry::Default()->SetFallbacks({FontRegistry::Get("Loma")});
    const std::string before = "เรือข้ามฟากเที่ยวกลางคืนจากพอร์ตแอชลิงไป";
    const std::string text = before + THAI_NAMES[2] + "ใช้เวลาเดินทางสี่ชั่วโมง";
    Label* label = MakeLabel(text, 0, 0, 400, 300);
    bool startsALine = false;
    for (float width = 130; width <= 400 && !startsALine; width += 4) {
        label->Owner()->GetComponent<Engine::RectTransform>()->Place({0, 0}, {0, 0}, {0, 0},
                                                                     {width, 300});
        Render();
        std::string shown;
        for (const auto& line : LinesOf(*label))
            startsALine = startsALine || (shown += line) == before;
    }
    EXPECT_TRUE(startsALine);
}

// A word joiner is drawn as nothing: the joined and the plain text give the same picture.
TEST_F(LabelTest, WordJoinersAreInvisible) {
    FontRegistry::Default()->SetFallbacks({FontRegistry::Get("Loma")});
    Label* label = MakeLabel("", 10, 10, 380, 60, 30);
    for (const std::string& name : THAI_NAMES) {
        label->SetText(name);
        const auto joinedImage = Render();
        label->SetText(WithoutJoiners(name));
        const auto plainImage = Render();
        EXPECT_EQ(plainImage.Rgba, joinedImage.Rgba) << WithoutJoiners(name);
        EXPECT_GT(Count(plainImage, IsInk), 50);
    }
}

struct OrphanCase {
    std::string name;
    std::string text;
    float width;  // pixels, at 20 px per ideograph
    std::vector<std::string> lines;
    friend void PrintTo(const OrphanCase& c, std::ostream* os) { *os << c.name; }
};

class CjkOrphanTest : public LabelTest, public ::testing::WithParamInterface<OrphanCase> {};

// A Chinese title leaves no character alone on its last line.
TEST_P(CjkOrphanTest, LastLineKeepsCompany) {
    FontRegistry::Default()->SetFallbacks({FontRegistry::Get("NotoSansCJK-TC")});
    Label* label = MakeLabel(GetParam().text, 0, 0, GetParam().width, 200);
    label->SetAlignment(Engine::HorizontalAlignment::Center);
    Render();
    EXPECT_EQ(LinesOf(*label), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Layout, CjkOrphanTest,
    ::testing::Values(
        OrphanCase{
            "OneLeftAloneTakesOneMore", "翡翠島上的謀殺案件", 165, {"翡翠島上的謀殺", "案件"}},
        OrphanCase{"ClosingPunctuationDoesNotCount",
                   "翡翠島上的謀殺案件。",
                   165,
                   {"翡翠島上的謀殺", "案件。"}},
        OrphanCase{"OnlyTheLastLine",
                   "燈塔看守人在霧夜裡最後一次",
                   125,
                   {"燈塔看守人在", "霧夜裡最後", "一次"}},
        OrphanCase{
            "EachParagraph", "翡翠島上的謀殺案件\n午夜", 165, {"翡翠島上的謀殺", "案件", "午夜"}},
        OrphanCase{"TwoOnTheLastLineStay", "翡翠島上的謀殺案件", 145, {"翡翠島上的謀殺", "案件"}},
        OrphanCase{"OneLineStays", "謀", 165, {"謀"}},
        OrphanCase{"LatinIsLeftAlone", "Who did it, a", 115, {"Who did it,", "a"}}),
    [](const auto& info) { return info.param.name; });

TEST_F(LabelTest, WithoutWrappingTheTextRunsOnInOneLine) {
    Label* label =
        MakeLabel("The lamplighter was last seen at the harbour steps", 40, 200, 160, 40);
    label->SetWrapping(Engine::TextWrapping::NoWrap);
    auto image = Render();
    EXPECT_EQ(label->LineCount(), 1);
    // The box ends at x = 200, so ink beyond 260 shows that the text is neither wrapped nor cut
    // off there.
    EXPECT_GT(InkBounds(image, IsInk).X + InkBounds(image, IsInk).W, 260);
}

TEST_F(LabelTest, AlignmentPlacesLinesInTheBox) {
    // One label serves all three pictures, so each new alignment must also reach a label that was
    // already drawn.
    Label* left = MakeLabel("Who", 0, 200, 400, 40);
    auto leftInk = InkBounds(Render(), IsInk);
    left->SetAlignment(Engine::HorizontalAlignment::Right);
    auto rightInk = InkBounds(Render(), IsInk);
    left->SetAlignment(Engine::HorizontalAlignment::Center, Engine::VerticalAlignment::Bottom);
    auto centerInk = InkBounds(Render(), IsInk);
    EXPECT_LT(leftInk.X, 5);
    EXPECT_GT(rightInk.X + rightInk.W, 392);
    EXPECT_NEAR(centerInk.X + centerInk.W / 2, 200, 4);
    EXPECT_GT(centerInk.Y, leftInk.Y + 10);  // bottom of the box is lower on screen
}

// ---- inline sprites ----------------------------------------------------------------------------

TEST_F(LabelTest, SpriteTagIsDrawnAsAPictureAtTextHeight) {
    AddSquareSprite("TestIcons", "Red", "#ff0000");
    Label* label = MakeLabel("A <sprite=\"TestIcons\" name=\"Red\"> B", 20, 200, 360, 60, 24);
    auto image = Render();
    Engine::RectF red = InkBounds(image, IsRed);
    ASSERT_GT(red.W, 0) << "the sprite was not drawn";
    EXPECT_NEAR(red.H, 24, 6);
    EXPECT_NEAR(red.W, red.H, 2);  // a square stays square
    EXPECT_EQ(label->SpriteCount(), 1);
    // The markup itself is not drawn: only "A", the picture and "B" take room.
    Engine::RectF ink = InkBounds(image, IsInk);
    // Four times the font size is 96 px. The tag drawn as letters would be far wider, so this
    // fails if markup leaks into the text.
    EXPECT_LT(ink.W, 24 * 4);
    EXPECT_GT(red.X, ink.X);
    EXPECT_LT(red.X + red.W, ink.X + ink.W);
}

TEST_F(LabelTest, SpriteOfTheTicketIconSetIsFoundByName) {
    Label* label =
        MakeLabel("Ask <sprite=\"TicketIcons\" name=\"Who\"> first", 20, 200, 360, 60, 24);
    auto image = Render();
    EXPECT_EQ(label->SpriteCount(), 1);
    // The icon's copper colour shows up between the words.
    EXPECT_GT(Count(image,
                    [](Engine::Color c) { return c.R > 150 && c.G > 80 && c.G < 130 && c.B < 80; }),
              20);
}

// The lines of a label with sprites shown as "@", top to bottom: a sprite sits a little
// higher or lower than the text beside it, so items are grouped by their middle.
std::vector<std::string> LinesWithSprites(const Label& label) {
    std::vector<std::pair<float, std::string>> items;
    for (const auto& item : label.Layout().Items)
        items.push_back({item.Box.Y + item.Box.H / 2, item.IsSprite ? "@" : item.Text});
    std::stable_sort(items.begin(), items.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first - 6; });
    std::vector<std::string> lines;
    float middle = -100;
    for (const auto& [y, text] : items) {
        if (y > middle + 6)
            lines.emplace_back();
        middle = y;
        lines.back() += text;
    }
    return lines;
}

struct GlueCase {
    std::string name;
    std::string text;  // "@" is the sprite
    friend void PrintTo(const GlueCase& c, std::ostream* os) { *os << c.name; }
};

class InlineIconBreakTest : public LabelTest, public ::testing::WithParamInterface<GlueCase> {};

// At any width an inline icon stays on the line of the word it stands beside: the word after
// it, or the word before it when it ends the paragraph.
TEST_P(InlineIconBreakTest, AnIconNeverEndsOrStartsALineAlone) {
    AddSquareSprite("TestIcons", "Red", "#ff0000");
    std::string markup;
    for (char c : GetParam().text)
        markup += c == '@' ? std::string("<sprite=\"TestIcons\" name=\"Red\">") : std::string(1, c);
    auto trimmed = [](std::string s) {
        while (!s.empty() && s.back() == ' ')
            s.pop_back();
        while (!s.empty() && s.front() == ' ')
            s.erase(0, 1);
        return s;
    };
    Label* label = MakeLabel(markup, 0, 0, 400, 300);
    int wrapped = 0;
    // From the width of the longest word with its icon: a narrower box cuts words anyway.
    for (float width = 140; width <= 400; width += 4) {
        SCOPED_TRACE(width);
        label->Owner()->GetComponent<Engine::RectTransform>()->SetSize({width, 300});
        Render();
        auto lines = LinesWithSprites(*label);
        wrapped += lines.size() > 1;
        std::string all;
        for (size_t i = 0; i < lines.size(); ++i) {
            std::string line = trimmed(lines[i]);
            all += line;
            EXPECT_NE(line, "@") << "an icon alone on a line";
            if (i + 1 < lines.size()) {
                EXPECT_NE(line.back(), '@') << "an icon left at the end of a line: " << line;
            }
        }
        EXPECT_EQ(std::count(all.begin(), all.end(), '@'),
                  std::count(GetParam().text.begin(), GetParam().text.end(), '@'));
    }
    EXPECT_GT(wrapped, 10) << "the widths tried never wrapped the text";
}

INSTANTIATE_TEST_SUITE_P(
    Layout, InlineIconBreakTest,
    ::testing::Values(GlueCase{"BeforeEachQuestion", "Who locked it? @ Who? @ Why? @ Where then?"},
                      GlueCase{"AtTheEnd", "And what struck her first? The weapon @"},
                      GlueCase{"InsideAWord", "The clue:@footprints by the cellar door"},
                      GlueCase{"TwoInARow", "Ask them both: @@ who and why"}),
    [](const auto& info) { return info.param.name; });

TEST_F(LabelTest, MarkupIsShownAsTypedWhenRichTextIsOff) {
    // With the picture available, zero red pixels can only mean that the tag was not interpreted.
    AddSquareSprite("TestIcons", "Red", "#ff0000");
    Label* label = MakeLabel("<sprite=\"TestIcons\" name=\"Red\">", 20, 200, 360, 60);
    label->SetRichText(false);
    auto image = Render();
    EXPECT_EQ(Count(image, IsRed), 0);
    EXPECT_GT(InkBounds(image, IsInk).W, 150);
}

TEST_F(LabelTest, ColourTagTintsItsText) {
    MakeLabel("plain <color=#ff0000>RED</color> plain", 20, 200, 360, 60, 28);
    EXPECT_GT(Count(Render(), IsRed), 40);
}

// ---- fonts, fallbacks, missing glyphs ----------------------------------------------------------

// Ink of a single character drawn alone, as a bitmap.
std::vector<bool> Glyph(LabelTest& test, Label* label, const std::string& character) {
    // Reusing one label keeps place, font and size the same, so two bitmaps differ only if the
    // drawn shapes do. Afterwards MissingGlyphs refers to this single character, which the caller
    // relies on.
    label->SetText(character);
    auto image = test.Render();
    std::vector<bool> bits;
    // Reads the 100 by 150 px area at the bottom left of the screen, row by row. The label has to
    // lie there, or the bitmap shows the wrong place.
    for (int y = 150; y < 300; ++y)
        for (int x = 0; x < 100; ++x)
            bits.push_back(LabelTest::IsInk(image.At(x, y)));
    return bits;
}

// Splits UTF-8 text into characters, leaving out spaces and Thai combining marks. A space has no
// ink and a mark belongs on a preceding letter, so neither makes a useful picture alone.
std::vector<std::string> BaseCharacters(const std::string& text) {
    std::vector<std::string> out;
    std::u32string marks =
        U"\u0E31\u0E34\u0E35\u0E36\u0E37\u0E38\u0E39\u0E3A\u0E47\u0E48\u0E49\u0E4A\u0E4B\u0E4C"
        U"\u0E4D\u0E4E";
    for (size_t i = 0; i < text.size();) {
        // The lead byte gives the length: 1110xxxx starts three bytes, 110xxxxx two, and anything
        // else counts as one. Input must therefore stay below U+10000.
        size_t len = (static_cast<unsigned char>(text[i]) >> 4) == 0xE ? 3
                     : (static_cast<unsigned char>(text[i]) >> 5) == 6 ? 2
                                                                       : 1;
        std::string ch = text.substr(i, len);
        // Three-byte characters are decoded in full: E0 B8 B1 gives (0x38 << 6) | 0x31 = 0xE31,
        // the first mark. For shorter ones the first byte is enough, because every mark takes
        // three bytes and a space takes one.
        char32_t cp = len == 3 ? ((ch[0] & 0x0F) << 12) | ((ch[1] & 0x3F) << 6) | (ch[2] & 0x3F)
                               : static_cast<unsigned char>(ch[0]);
        if (marks.find(cp) == std::u32string::npos && cp != ' ')
            out.push_back(ch);
        i += len;
    }
    return out;
}

struct ScriptCase {
    std::string name;
    std::string text;
    std::string fallback;
    friend void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.name; }
};

class LabelScriptTest : public LabelTest, public ::testing::WithParamInterface<ScriptCase> {};

TEST_P(LabelScriptTest, RendersWithoutMissingGlyphBoxes) {
    auto font = FontRegistry::Default();
    font->SetFallbacks({FontRegistry::Get(GetParam().fallback)});
    // This box matches the area that Glyph reads back.
    Label* label = MakeLabel(GetParam().text, 0, 0, 100, 150, 40);

    // Every character is provided by the font or its fallback (TTF_GlyphIsProvided32).
    label->SetText(GetParam().text);
    Render();
    EXPECT_EQ(label->MissingGlyphs(), 0);

    // And what is drawn is not the missing-glyph box: compare each character with a character
    // no font has (U+10FFFD), which every font draws as its box.
    auto box = Glyph(*this, label, "\xF4\x8F\xBF\xBD");
    // Proves that the reference picture is a missing-glyph box; otherwise the loop would compare
    // against an ordinary character.
    ASSERT_EQ(label->MissingGlyphs(), 1);
    for (auto& ch : BaseCharacters(GetParam().text)) {
        auto bits = Glyph(*this, label, ch);
        EXPECT_NE(bits, box) << "'" << ch << "' is drawn as a missing-glyph box";
        EXPECT_EQ(label->MissingGlyphs(), 0) << ch;
    }

    // Without the fallback the same text is boxes: the check above can fail.
    font->ClearFallbacks();
    // The reference was drawn while the fallback was set, so equality also shows that the box does
    // not depend on the list.
    auto first = BaseCharacters(GetParam().text).front();
    EXPECT_EQ(Glyph(*this, label, first), box);
    EXPECT_EQ(label->MissingGlyphs(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, LabelScriptTest,
    ::testing::Values(ScriptCase{"Japanese", "霧の夜の殺人事件", "NotoSansCJK-JP"},
                      ScriptCase{"TraditionalChinese", "霧夜謀殺案", "NotoSansCJK-TC"},
                      ScriptCase{"Korean", "안개 속의 살인", "NotoSansCJK-KR"},
                      ScriptCase{"Thai", "ฆาตกรรมในคืนที่มีหมอก", "Loma"}),
    [](const auto& info) { return info.param.name; });

TEST_F(LabelTest, CyrillicAndGreekNeedNoFallback) {
    Label* label = MakeLabel("Убийство в тумане · Φόνος", 0, 100, 400, 100);
    Render();
    EXPECT_EQ(label->MissingGlyphs(), 0);
}

TEST_F(LabelTest, AChangedFallbackListReachesEveryLabelUsingTheFont) {
    auto font = FontRegistry::Default();
    // The counts below hold only if the default font has no Japanese fallback yet: two characters
    // are missing here and one in the next label.
    Label* a = MakeLabel("日本", 0, 200, 200, 50);
    Label* b = MakeLabel("霧", 200, 200, 200, 50);
    Label* serif = MakeLabel("霧", 0, 100, 200, 50);
    serif->SetFont(FontRegistry::Get("DejaVuSerif"));
    Render();
    EXPECT_EQ(a->MissingGlyphs(), 2);
    EXPECT_EQ(b->MissingGlyphs(), 1);
    int serifBuilds = serif->RebuildCount();

    // The labels are not touched after this, so the next render has to notice the changed list by
    // itself.
    font->AddFallback(FontRegistry::Get("NotoSansCJK-JP"));
    Render();
    EXPECT_EQ(a->MissingGlyphs(), 0);
    EXPECT_EQ(b->MissingGlyphs(), 0);
    // A label of another font is left alone.
    EXPECT_EQ(serif->RebuildCount(), serifBuilds);
    EXPECT_EQ(serif->MissingGlyphs(), 1);
}

struct LanguageCase {
    std::string name;
    std::string lang;
    std::string font;
    friend void PrintTo(const LanguageCase& c, std::ostream* os) { *os << c.name; }
};

class FontForLanguageTest : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(FontForLanguageTest, PicksTheFaceOfTheLanguage) {
    auto f = FontRegistry::ForLanguage(GetParam().lang);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->Name(), GetParam().font);
}

// Chinese is told apart by region: three codes starting with zh lead to three faces.
INSTANTIATE_TEST_SUITE_P(Languages, FontForLanguageTest,
                         ::testing::Values(LanguageCase{"Japanese", "ja", "NotoSansCJK-JP"},
                                           LanguageCase{"Korean", "ko", "NotoSansCJK-KR"},
                                           LanguageCase{"Simplified", "zh_CN", "NotoSansCJK-SC"},
                                           LanguageCase{"Traditional", "zh_TW", "NotoSansCJK-TC"},
                                           LanguageCase{"HongKong", "zh_HK", "NotoSansCJK-HK"},
                                           LanguageCase{"Thai", "th", "Loma"}),
                         [](const auto& info) { return info.param.name; });

// ---- caches ------------------------------------------------------------------------------------

TEST_F(LabelTest, AnUnchangedLabelIsNotRebuilt) {
    Label* label = MakeLabel("Case <b>17</b>", 20, 200, 300, 60);
    Render();
    ASSERT_EQ(label->RebuildCount(), 1);
    auto textures = display->GetRenderer().Stats().TexturesCreated;
    for (int i = 0; i < 5; ++i)
        Render();
    EXPECT_EQ(label->RebuildCount(), 1);
    EXPECT_EQ(display->GetRenderer().Stats().TexturesCreated, textures);

    label->SetText("Case <b>17</b>");               // the same text
    label->SetColor(Engine::Color::Rgb(0xff0000));  // a tint needs no new pictures
    Render();
    EXPECT_EQ(label->RebuildCount(), 1);

    label->SetText("Case 18");
    Render();
    Render();
    EXPECT_EQ(label->RebuildCount(), 2);

    // Width decides where lines break, so a new size needs a rebuild even with the same text. The
    // count thus goes 1, 2, 3 for the first render, the new text and the new size.
    label->Owner()->GetComponent<Engine::RectTransform>()->SetSizeDelta({200, 60});
    Render();
    EXPECT_EQ(label->RebuildCount(), 3);
}

// A top-aligned text does not depend on its box's height: a label laid out for its width (as
// one that grows to its text is) keeps that layout when it is drawn at any height. A text
// centred in its box is laid out again and lands where a fresh label of that height puts it.
TEST_F(LabelTest, OnlyATextNotAlignedToTheTopIsLaidOutAgainForANewHeight) {
    Label* top = MakeLabel("Who did it, and why, and where", 0, 200, 120, 40);
    const float height = top->LayOutForWidth(120, 1);
    EXPECT_GT(height, 40);  // it wraps
    EXPECT_EQ(top->RebuildCount(), 1);
    top->Owner()->GetComponent<Engine::RectTransform>()->SetSizeDelta({120, height});
    Render();
    EXPECT_EQ(top->RebuildCount(), 1);
    EXPECT_EQ(top->TextSize().Y, height);
    top->Owner()->SetActive(false);

    Label* middle = MakeLabel("Why", 0, 50, 400, 40);
    middle->SetAlignment(Engine::HorizontalAlignment::Left, Engine::VerticalAlignment::Middle);
    Render();
    middle->Owner()->GetComponent<Engine::RectTransform>()->SetSizeDelta({400, 200});
    const auto moved = InkBounds(Render(), IsInk);
    EXPECT_EQ(middle->RebuildCount(), 2);
    middle->Owner()->SetActive(false);

    Label* fresh = MakeLabel("Why", 0, 50, 400, 200);
    fresh->SetAlignment(Engine::HorizontalAlignment::Left, Engine::VerticalAlignment::Middle);
    const auto expected = InkBounds(Render(), IsInk);
    EXPECT_GT(expected.H, 0);
    EXPECT_EQ(moved.Y, expected.Y);
    EXPECT_EQ(moved.H, expected.H);
}

TEST_F(LabelTest, LabelsWithTheSameTextShareTheirPictures) {
    MakeLabel("The Lamplighter", 20, 200, 300, 40);
    Render();
    // The second label differs from the first only in position, so drawing it must not add to this
    // running total.
    auto textures = display->GetRenderer().Stats().TexturesCreated;
    MakeLabel("The Lamplighter", 20, 100, 300, 40);  // a title's shadow
    Render();
    EXPECT_EQ(display->GetRenderer().Stats().TexturesCreated, textures);
}

// ---- rich-text parser
// ----------------------------------------------------------------------------

struct ParseCase {
    std::string name;
    std::string input;
    // Each sprite appears here as one U+FFFC, the bytes EF BF BC, while tags that are not
    // understood stay as typed.
    std::string plain;
    int sprites;
    // Counts text spans, not tags: in the BoldAndItalic case the italic part splits the bold text
    // in two, which gives 2.
    int boldSpans;
    friend void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }
};

class RichTextParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(RichTextParseTest, Parses) {
    auto spans = Engine::RichText::Parse(GetParam().input);
    int sprites = 0, bold = 0;
    for (auto& s : spans) {
        sprites += s.Type == Engine::RichTextSpan::Kind::Sprite;
        bold += s.Type == Engine::RichTextSpan::Kind::Text &&
                (s.Style & Engine::TextEngine::STYLE_BOLD);
    }
    EXPECT_EQ(Engine::RichText::PlainText(GetParam().input), GetParam().plain);
    EXPECT_EQ(sprites, GetParam().sprites);
    EXPECT_EQ(bold, GetParam().boldSpans);
}

// A colour that is not a hex value and a sprite without a name leave their opening tag visible as
// text. The closing tag of the rejected colour still disappears.
INSTANTIATE_TEST_SUITE_P(
    Markup, RichTextParseTest,
    ::testing::Values(
        ParseCase{"Plain", "no tags", "no tags", 0, 0},
        ParseCase{"Sprite", "Ask <sprite=\"TicketIcons\" name=\"Who\"> first",
                  "Ask \xEF\xBF\xBC first", 1, 0},
        ParseCase{"TwoSprites",
                  "<sprite=\"TicketIcons\" name=\"How\"><sprite=\"TicketIcons\" name=\"Why\">",
                  "\xEF\xBF\xBC\xEF\xBF\xBC", 2, 0},
        ParseCase{"BoldAndItalic", "<b>bold <i>both</i></b> none", "bold both none", 0, 2},
        ParseCase{"Colour", "<color=#9e1b1b>blood</color>", "blood", 0, 0},
        ParseCase{"UnknownTagShown", "a <blink>b</blink>", "a <blink>b</blink>", 0, 0},
        ParseCase{"BadColourShown", "<color=red>x</color>", "<color=red>x", 0, 0},
        ParseCase{"SpriteWithoutName", "<sprite=\"TicketIcons\">", "<sprite=\"TicketIcons\">", 0,
                  0},
        ParseCase{"ErrorTextOfTheExpander", "ERROR_UNKNOWN_ICON_NAME i:Who",
                  "ERROR_UNKNOWN_ICON_NAME i:Who", 0, 0},
        ParseCase{"LoneBracket", "1 < 2 and [[i:who", "1 < 2 and [[i:who", 0, 0},
        ParseCase{"LineBreaks", "a\nb<br>c", "a\nb\nc", 0, 0}),
    [](const auto& info) { return info.param.name; });

TEST(RichTextTest, SpriteNamesItsSetAndPicture) {
    World world;  // installs the built-in sprites
    auto spans = Engine::RichText::Parse("<sprite=\"TicketIcons\" name=\"Weapon\">");
    // A single span means that no empty text spans surround the tag, and it guards the index
    // below.
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(spans[0].Picture.Name(), "TicketIcons/Weapon");
    EXPECT_EQ(spans[0].Picture.AssetName(), "sprites/TicketIcons/Weapon.svg");
    EXPECT_TRUE(spans[0].Picture.Exists());
}

}  // namespace
}  // namespace GW::Test
