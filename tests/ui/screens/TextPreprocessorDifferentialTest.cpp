#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <random>
#include <string>
#include <string_view>

#include "ui/TextPreprocessor.h"

namespace GW {

struct TextPreprocessorTestAccess {
    // The step-by-step expansion: ProcessTags on the whole text until it finds nothing more.
    static std::string Reference(std::string text) {
        size_t position = 0;
        while (
            TextPreprocessor::ProcessTags(text, position, TextPreprocessor::DefaultTagHandler())) {
        }
        return text;
    }
};

}  // namespace GW

namespace {

using GW::TextPreprocessor;
using GW::TextPreprocessorTestAccess;

struct Row {
    const char* name;
    std::string input;
};

void PrintTo(const Row& row, std::ostream* os) {
    *os << row.input;
}

class TextPreprocessorMatchesStepwise : public testing::TestWithParam<Row> {};

TEST_P(TextPreprocessorMatchesStepwise, SameResult) {
    const std::string& input = GetParam().input;
    EXPECT_EQ(TextPreprocessor::Preprocess(input), TextPreprocessorTestAccess::Reference(input))
        << "input: " << input;
}

// Inputs where a replacement or a skipped tag meets the text around it: the rescanned error
// text holding "[[", brackets that pair up across a replacement's ends, tags that run to the end.
INSTANTIATE_TEST_SUITE_P(
    Tricky, TextPreprocessorMatchesStepwise,
    testing::Values(Row{"Empty", ""}, Row{"Plain", "no tags here"}, Row{"LoneOpen", "[["},
                    Row{"LoneClose", "]]"}, Row{"OpenClose", "[[]]"}, Row{"ThreeBrackets", "[[]"},
                    Row{"OnlySeparator", "[[:]]"}, Row{"OneTag", "[[i:who]]"},
                    Row{"Adjacent", "[[i:how]][[i:why]][[i:where]]"},
                    Row{"UnclosedAtEnd", "[[i:who]] a [[i:who"},
                    Row{"UnclosedSwallows", "[[a [[i:who]] b"},
                    Row{"NestedSwallowsTwice", "[[a [[b [[i:who]] x]] y]] z"},
                    Row{"NestedSwallowsThrice", "[[a [[b [[c [[i:who]] x]] y]] z]] w"},
                    Row{"ThirdOpen", "[[[i:who]]"}, Row{"SurplusClose", "[[i:who]]]"},
                    Row{"ErrorEndsWithBracketBeforeClose", "[[x:y]:]]]"},
                    Row{"ErrorOpensTagAcrossItsEnd", "[[x:[[y]:]]]"},
                    Row{"ErrorOpensTagAcrossItsEndWellFormed", "[[x:[[i]:]]:who]]"},
                    Row{"ErrorEndsWithOpenBracket", "[[x:y[]][i:who]]"},
                    Row{"BracketBeforeReplacement", "[[[i:x]]"},
                    Row{"BracketAfterSkippedTag", "[[who]][i:who]]"},
                    Row{"SkippedThenUnclosed", "[[who]] [[i:who"},
                    Row{"ThreePiecesThenTag", "[[i:who:x]][[i:who]]"},
                    Row{"EmptyPieces", "[[i::who]][[:i:who]][[i:who:]]"},
                    Row{"ErrorThenIcon", "[[q:[[i:who]]]] [[i:why]]"},
                    Row{"UnknownIcon", "[[i: who]][[i:Who]][[I:who]]"},
                    Row{"Utf8", "Wer? [[i:who]] – 誰 [[i:weapon]]"}),
    [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// Seeded random strings from the pieces tags are made of; short tokens make brackets pair up in
// every possible way, the words make the icon names and classes that expand.
TEST(TextPreprocessorMatchesStepwiseRandom, SameResultForSeededStrings) {
    constexpr std::array<std::string_view, 20> TOKENS = {
        "[",   "]",      ":", "[[",  "]]", "i",    " ",   "who", "why", "where",
        "how", "weapon", "x", "Who", "I",  "[[i:", "]]]", "::",  "é",   "a b"};
    std::mt19937 random(20261222);
    std::uniform_int_distribution<size_t> tokenCount(0, 30);
    std::uniform_int_distribution<size_t> tokenIndex(0, TOKENS.size() - 1);
    int expanded = 0;
    for (int i = 0; i < 5000; ++i) {
        std::string input;
        for (size_t n = tokenCount(random); n > 0; --n)
            input += TOKENS[tokenIndex(random)];
        std::string expected = TextPreprocessorTestAccess::Reference(input);
        ASSERT_EQ(TextPreprocessor::Preprocess(input), expected) << "input #" << i << ": " << input;
        expanded += expected != input;
    }
    // The strings must exercise expansion, not only pass through unchanged.
    EXPECT_GT(expanded, 500);
}

}  // namespace
