/*
 * Checks tag expansion against a table of inputs with their full expected output, each row running
 * as a test of its own. Because the results are written out, a change to the icon markup or to the
 * wording of an error text shows up here.
 */
#include <gtest/gtest.h>

#include <string>

#include "ui/TextPreprocessor.h"

namespace {

// Tags name icons in lower case while the sprite names start with a capital: who becomes Who.
const std::string WHO = R"(<sprite="TicketIcons" name="Who">)";
const std::string WHY = R"(<sprite="TicketIcons" name="Why">)";
const std::string HOW = R"(<sprite="TicketIcons" name="How">)";
const std::string WHERE = R"(<sprite="TicketIcons" name="Where">)";
const std::string WEAPON = R"(<sprite="TicketIcons" name="Weapon">)";

struct Row {
    // Used as the test's name suffix, so it must be unique and contain no spaces or punctuation.
    const char* name;
    std::string input;
    std::string expected;
};

class TextPreprocessorTable : public testing::TestWithParam<Row> {};

TEST_P(TextPreprocessorTable, Expands) {
    EXPECT_EQ(GW::TextPreprocessor::Preprocess(GetParam().input), GetParam().expected);
}

// A tag runs from "[[" to the next "]]" and is split at colons, with empty pieces dropped. Exactly
// two pieces are expanded or replaced by an error text; any other number leaves the tag as it is.
// In "[[a [[i:who]] b" the first opening takes the first close, so the pieces are "a [[i" and
// "who", and the unknown class gives an error followed by " b".
INSTANTIATE_TEST_SUITE_P(
    Tags, TextPreprocessorTable,
    testing::Values(
        Row{"NoTag", "The butler was in the pantry.", "The butler was in the pantry."},
        Row{"Empty", "", ""},
        Row{"OneTagInRunningText", "Ask [[i:who]] first", "Ask " + WHO + " first"},
        Row{"AllFiveIcons", "[[i:who]][[i:why]][[i:where]][[i:how]][[i:weapon]]",
            WHO + WHY + WHERE + HOW + WEAPON},
        Row{"LeftToRight", "[[i:how]][[i:why]]", HOW + WHY},
        Row{"EmptyPieceInside", "[[i::who]]", WHO}, Row{"EmptyPieceLeading", "[[:i:who]]", WHO},
        Row{"EmptyPieceTrailing", "[[i:who:]]", WHO},
        Row{"OnePieceStaysAndScanGoesOn", "[[who]] [[i:who]]", "[[who]] " + WHO},
        Row{"EmptyTagStaysAndScanGoesOn", "[[]] [[i:why]]", "[[]] " + WHY},
        Row{"OnlySeparatorStays", "[[:]] [[i:how]]", "[[:]] " + HOW},
        Row{"ThreePiecesStay", "[[i:who:x]] [[i:who]]", "[[i:who:x]] " + WHO},
        Row{"ClassIsCaseSensitive", "[[I:who]]", "ERROR_UNKNOWN_TAG_CLASS for tag I:who"},
        Row{"IconIsCaseSensitive", "[[i:Who]]", "ERROR_UNKNOWN_ICON_NAME i:Who"},
        Row{"NoTrimming", "[[i: who]]", "ERROR_UNKNOWN_ICON_NAME i: who"},
        Row{"ErrorJoinsKeptPieces", "[[x::y]]", "ERROR_UNKNOWN_TAG_CLASS for tag x:y"},
        Row{"ErrorInRunningText", "See [[q:who]]!", "See ERROR_UNKNOWN_TAG_CLASS for tag q:who!"},
        Row{"UnclosedEndsProcessing", "[[i:who]] a [[i:who", WHO + " a [[i:who"},
        Row{"UnclosedSwallowsUpToNextClose", "[[a [[i:who]] b",
            "ERROR_UNKNOWN_TAG_CLASS for tag a [[i:who b"},
        Row{"ThirdOpeningBracketIsContent", "[[[i:who]]", "ERROR_UNKNOWN_TAG_CLASS for tag [i:who"},
        Row{"SurplusClosingBracketStays", "[[i:who]]]", WHO + "]"},
        Row{"LoneCloseIsText", "a ]] b [[i:who]]", "a ]] b " + WHO},
        Row{"Utf8AroundTags", "Wer? [[i:who]] – 誰 [[i:weapon]]",
            "Wer? " + WHO + " – 誰 " + WEAPON}),
    [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
