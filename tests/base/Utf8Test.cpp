/*
 * Checks how UTF-8 text is repaired, validated and decoded.
 */
#include "base/Utf8.h"

#include <gtest/gtest.h>

namespace {

struct Utf8Case {
    std::string name, bytes, text;  // text: the bytes with invalid sequences as U+FFFD
};

const std::string FFFD = "\xEF\xBF\xBD";

class Utf8Test : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Test, ReplacesEachInvalidSequenceOnce) {
    const auto& c = GetParam();
    EXPECT_EQ(Engine::Utf8::ToValidText(c.bytes), c.text);
    // Bytes are valid exactly when the repair changed nothing, so each row tests both functions
    // with one expected text.
    EXPECT_EQ(Engine::Utf8::IsValid(c.bytes), c.bytes == c.text);
}

// The number of marks depends on where a sequence breaks. E6 A1 begins a valid character and is
// merely cut short, so both bytes become one mark. In C0 AF no byte can belong to a valid
// character, so each gets its own, and the surrogate's three bytes give three.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8Test,
    ::testing::Values(Utf8Case{"Ascii", "data", "data"}, Utf8Case{"Empty", "", ""},
                      Utf8Case{"Multibyte", "F\xC3\xA4lle \xE6\xA1\x88 \xF0\x9F\x94\x8D",
                               "F\xC3\xA4lle \xE6\xA1\x88 \xF0\x9F\x94\x8D"},
                      Utf8Case{"ByteOrderMarkKept", "\xEF\xBB\xBF{}", "\xEF\xBB\xBF{}"},
                      Utf8Case{"Latin1Byte", "caf\xE9!", "caf" + FFFD + "!"},
                      Utf8Case{"OverlongSlash", "\xC0\xAF", FFFD + FFFD},
                      Utf8Case{"Surrogate", "\xED\xA0\x80", FFFD + FFFD + FFFD},
                      Utf8Case{"AboveMaximum", "\xF4\x90\x80\x80", FFFD + FFFD + FFFD + FFFD},
                      Utf8Case{"CutShortAtTheEnd", "ab\xE6\xA1", "ab" + FFFD},
                      Utf8Case{"CutShortBeforeAscii", "\xF0\x9F\x94x", FFFD + "x"},
                      Utf8Case{"LoneContinuation",
                               "\x80"
                               "a",
                               FFFD + "a"}),
    [](const auto& info) { return info.param.name; });

TEST(Utf8CodePointTest, DecodesAndAdvances) {
    // Characters of one, two and three bytes, so the position moves from 0 to 1, 3 and 6.
    std::string text = "a\xC3\xA4\xE2\x80\xA8";
    size_t pos = 0;
    EXPECT_EQ(Engine::Utf8::NextCodePoint(text, pos), U'a');
    EXPECT_EQ(Engine::Utf8::NextCodePoint(text, pos), U'\u00E4');
    EXPECT_EQ(Engine::Utf8::NextCodePoint(text, pos), U'\u2028');
    EXPECT_EQ(pos, text.size());
}

}  // namespace
