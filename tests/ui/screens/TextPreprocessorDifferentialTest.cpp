#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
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

// Longer strings of few tokens, so that tags nest several levels deep and brackets meet at the
// ends of the error texts.
TEST(TextPreprocessorMatchesStepwiseRandom, SameResultForNestedStrings) {
    constexpr std::array<std::string_view, 9> TOKENS = {"[[", "]]",  "[", "]", ":",
                                                        "i",  "who", "x", "i:"};
    std::mt19937 random(20270103);
    std::uniform_int_distribution<size_t> tokenCount(0, 80);
    std::uniform_int_distribution<size_t> tokenIndex(0, TOKENS.size() - 1);
    int nested = 0;
    for (int i = 0; i < 5000; ++i) {
        std::string input;
        for (size_t n = tokenCount(random); n > 0; --n)
            input += TOKENS[tokenIndex(random)];
        std::string expected = TextPreprocessorTestAccess::Reference(input);
        ASSERT_EQ(TextPreprocessor::Preprocess(input), expected) << "input #" << i << ": " << input;
        nested += expected.find("for tag ERROR_") != std::string::npos ||
                  expected.find("for tag [[") != std::string::npos;
    }
    EXPECT_GT(nested, 100);
}

// Every saved fuzz input of the expander, seeds and recorded failures alike. The stepwise
// reference is quadratic on the deep seeds, so it only judges inputs up to 64 KB (the 16 KB ones
// take it a second); the deep shapes are checked at full size below.
TEST(TextPreprocessorMatchesStepwiseCorpus, SameResultForEverySavedInput) {
    namespace fs = std::filesystem;
    int compared = 0;
    for (const char* kind : {"corpus", "regressions"}) {
        const fs::path dir = fs::path(GW_SOURCE_DIR) / "fuzz" / kind / "text_preprocess";
        if (!fs::is_directory(dir))
            continue;
        for (const auto& entry : fs::directory_iterator(dir)) {
            if (!entry.is_regular_file() || entry.file_size() > 64 * 1024)
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string input((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
            EXPECT_EQ(TextPreprocessor::Preprocess(input),
                      TextPreprocessorTestAccess::Reference(input))
                << entry.path();
            ++compared;
        }
    }
    EXPECT_GE(compared, 10);
}

std::string Repeat(std::string_view piece, size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

// Shapes that rescan one long error text once per level: what each level leaves behind is
// known, so the result is checked against the reference at small depths and against the same
// closed form at a depth where a quadratic expander would take seconds.
struct Nesting {
    const char* name;
    std::string (*Input)(size_t depth);
    std::string (*Expected)(size_t depth);
};

const std::string UNKNOWN_CLASS = "ERROR_UNKNOWN_TAG_CLASS for tag ";
const std::string WHO = R"(<sprite="TicketIcons" name="Who">)";

const Nesting NESTINGS[] = {
    // Each level's content is the rest of the opening brackets with "i:who", and each level
    // uses up one "]]": an unknown class down to the innermost, which is the icon.
    {"Brackets", [](size_t n) { return Repeat("[[", n) + "i:who" + Repeat("]]", n); },
     [](size_t n) { return Repeat(UNKNOWN_CLASS, n - 1) + WHO; }},
    {"UnknownClass", [](size_t n) { return Repeat("[[", n) + "x:y" + Repeat("]]", n); },
     [](size_t n) { return Repeat(UNKNOWN_CLASS, n) + "x:y"; }},
    // Words between the brackets: every level swallows the next one's opening and its words.
    {"Words", [](size_t n) { return Repeat("[[w ", n) + "i:who" + Repeat(" x]]", n); },
     [](size_t n) { return Repeat(UNKNOWN_CLASS + "w ", n) + "i:who" + Repeat(" x", n); }},
    // The empty pieces are dropped at the first level; the joined pieces go on down.
    {"EmptyPieces", [](size_t n) { return Repeat("[[", n) + "x::y::" + Repeat("]]", n); },
     [](size_t n) { return Repeat(UNKNOWN_CLASS, n) + "x:y"; }},
};

TEST(TextPreprocessorDeepNesting, SmallDepthsMatchTheClosedForm) {
    for (const Nesting& shape : NESTINGS)
        for (size_t depth : {1, 2, 3, 7, 50}) {
            const std::string input = shape.Input(depth);
            EXPECT_EQ(TextPreprocessorTestAccess::Reference(input), shape.Expected(depth))
                << shape.name << " at depth " << depth;
            EXPECT_EQ(TextPreprocessor::Preprocess(input), shape.Expected(depth))
                << shape.name << " at depth " << depth;
        }
}

TEST(TextPreprocessorDeepNesting, TwoHundredThousandLevelsExpand) {
    for (const Nesting& shape : NESTINGS) {
        const std::string output = TextPreprocessor::Preprocess(shape.Input(200000));
        const std::string expected = shape.Expected(200000);
        ASSERT_EQ(output.size(), expected.size()) << shape.name;
        EXPECT_TRUE(output == expected) << shape.name;
    }
}

}  // namespace
