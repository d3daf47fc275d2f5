// The decoded content message: stories decoded at once, string tables read from the message's
// bytes. Each case is a message written byte by byte, so that the forms a content tool never
// writes (duplicates, unknown fields, broken text) are there exactly; the ordinary decoder of the
// same bytes must agree on acceptance, stories and texts.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "content/ContentPackage.h"
#include "proto/Stories.pb.h"

namespace GW::Test {
namespace {

// [SECTION] Writing messages by hand.

std::string Varint(uint64_t value) {
    std::string out;
    do {
        uint8_t byte = value & 0x7F;
        value >>= 7;
        out += static_cast<char>(value ? byte | 0x80 : byte);
    } while (value);
    return out;
}
// The field number sits above three bits of wire type: 0 is a varint, 2 a length followed by that
// many bytes. Tag(300, 2) is the varint of 2402, written E2 12.
std::string Tag(uint32_t field, uint32_t wireType) {
    return Varint(field << 3 | wireType);
}
// The length counts bytes, not characters. Field(1, "en") gives 0A 02 65 6E.
std::string Field(uint32_t field, const std::string& bytes) {
    return Tag(field, 2) + Varint(bytes.size()) + bytes;
}
using Texts = std::vector<std::pair<std::string, std::string>>;
// A LocalizedString: one map entry per language.
std::string TextsOf(const Texts& texts) {
    // A map travels as a repeated field of key (1) and value (2), so a language listed twice in
    // `texts` is written twice and in that order. A generated message could not hold such a pair.
    std::string out;
    for (const auto& [lang, text] : texts)
        out += Field(1, Field(1, lang) + Field(2, text));
    return out;
}
// One entry of a string table, itself a map entry: the id as key and the LocalizedString as value.
// Joining two of these puts two entries into the same table.
std::string Entry(const std::string& id, const Texts& texts) {
    return Field(1, Field(1, id) + Field(2, TextsOf(texts)));
}
// The generated class writes the story, as the cases need no odd forms inside it. The title is
// also part of the id, so a broken title breaks both texts.
std::string StoryBytes(const std::string& title) {
    Proto::Story story;
    story.set_title(title);
    story.mutable_id()->set_value(title + "-id");
    story.add_enabledlanguages("en");
    return story.SerializeAsString();
}
// In the whole message, field 10 is a story, 20 the app's string table and 300 the stories' string
// table.
const std::string STORY = Field(10, StoryBytes("Title.a"));
const std::string APP = Field(20, Entry("Label.Play", {{"en", "Play"}, {"de", "Spielen"}}));
const std::string TABLE = Field(300, Entry("Title.a", {{"en", "The Bell"}, {"de", "Die Glocke"}}));

// [SECTION] Cases.

struct Lookup {
    ContentPackage::Table Table;
    std::string Id, Lang;
    // No value means that Find gives nothing; an empty string means that a text is there and is
    // empty.
    std::optional<std::string> Expected;
};
struct DecodeCase {
    std::string name;
    std::string bytes;
    bool accepted;
    // Whether the tables are read from the message's bytes; false where the message is accepted
    // but decoded the ordinary way. For a refused message the test returns before it looks at this
    // or at the lookups.
    bool indexed;
    std::vector<Lookup> lookups;
};
// GoogleTest prints a parameter through this, so a failure shows the case's name instead of its
// raw bytes.
void PrintTo(const DecodeCase& c, std::ostream* os) {
    *os << c.name;
}

using T = ContentPackage::Table;
// 0xC3 opens a two-byte character, but 0x28 is not a continuation byte.
const std::string BAD_UTF8 = "\xC3\x28";

// A repeated id replaces the whole earlier entry and does not merge languages. In the two-piece
// table, "A" ends with just "de", so its "en" lookup finds nothing although the first piece had
// "a1". Where "Id" is written again with "en" alone, a "de" lookup falls back to "new", not to the
// old "alt". Two text fields inside one entry do merge, and that form is accepted without being
// indexed.
std::vector<DecodeCase> Cases() {
    // In the case of the longer length, 80 00 is a zero spread over two bytes: an empty table
    // piece, followed by the real table. The truncated message lacks its last byte, and the length
    // past its message promises 50 bytes where 5 follow.
    return {
        {"PlainMessage",
         STORY + APP + TABLE,
         true,
         true,
         {{T::Stories, "Title.a", "de", "Die Glocke"},
          {T::Stories, "Title.a", "fr", "The Bell"},
          {T::App, "Label.Play", "de", "Spielen"},
          {T::App, "Title.a", "de", std::nullopt},
          {T::Stories, "Label.Play", "en", std::nullopt},
          {T::Stories, "Missing", "en", std::nullopt}}},
        {"EmptyMessage", "", true, true, {{T::Stories, "Title.a", "en", std::nullopt}}},
        {"LaterEntryOfAnIdReplacesTheEarlier",
         Field(300, Entry("Id", {{"en", "old"}, {"de", "alt"}}) + Entry("Id", {{"en", "new"}})),
         true,
         true,
         {{T::Stories, "Id", "en", "new"}, {T::Stories, "Id", "de", "new"}}},
        {"LaterTextOfALanguageWins",
         Field(300, Entry("Id", {{"en", "first"}, {"en", "second"}})),
         true,
         true,
         {{T::Stories, "Id", "en", "second"}}},
        {"TableInTwoPiecesIsOneTable",
         Field(300, Entry("A", {{"en", "a1"}})) + STORY +
             Field(300, Entry("B", {{"en", "b"}}) + Entry("A", {{"de", "a2"}})),
         true,
         true,
         {{T::Stories, "A", "de", "a2"},
          {T::Stories, "A", "en", std::nullopt},
          {T::Stories, "B", "en", "b"}}},
        {"EntryWithoutIdIsTheEmptyId",
         Field(300, Field(1, Field(2, TextsOf({{"en", "blank"}})))),
         true,
         true,
         {{T::Stories, "", "en", "blank"}}},
        {"EntryWithoutTextsHasNone",
         Field(300, Field(1, Field(1, "Id"))),
         true,
         true,
         {{T::Stories, "Id", "en", std::nullopt}}},
        {"LanguageWithoutTextIsEmpty",
         Field(300, Field(1, Field(1, "Id") + Field(2, Field(1, Field(1, "en"))))),
         true,
         true,
         {{T::Stories, "Id", "en", ""}}},
        {"ManuallyAddedFlagDefaultLanguageAndSyncInfo",
         Field(300, Entry("Id", {{"en", "x"}}) + Field(10, "en") +
                        Field(20, Field(1, "project") + Field(3, "folder"))) +
             Field(300, Field(1, Field(1, "Flag") +
                                     Field(2, TextsOf({{"en", "y"}}) + Tag(2, 0) + Varint(1)))),
         true,
         true,
         {{T::Stories, "Id", "en", "x"}, {T::Stories, "Flag", "en", "y"}}},
        // Legal, but never written by the content tool: the ordinary decoder takes them.
        {"UnknownFieldIsDecodedTheOrdinaryWay",
         STORY + TABLE + Tag(7, 0) + Varint(5),
         true,
         false,
         {{T::Stories, "Title.a", "de", "Die Glocke"}}},
        {"EntryWithTwoTextsMergesThem",
         Field(300, Field(1, Field(1, "Id") + Field(2, TextsOf({{"en", "one"}})) +
                                 Field(2, TextsOf({{"de", "zwei"}})))),
         true,
         false,
         {{T::Stories, "Id", "en", "one"}, {T::Stories, "Id", "de", "zwei"}}},
        {"LongerLengthEncodingIsDecodedTheOrdinaryWay",
         Tag(300, 2) + std::string("\x80\x00", 2) + TABLE,
         true,
         false,
         {{T::Stories, "Title.a", "en", "The Bell"}}},
        // Refused whole, as the ordinary decoder refuses them.
        {"BrokenTextIsRefused", Field(300, Entry("Id", {{"en", BAD_UTF8}})), false, false, {}},
        {"BrokenIdIsRefused", Field(300, Entry(BAD_UTF8, {{"en", "x"}})), false, false, {}},
        {"BrokenLanguageCodeIsRefused",
         Field(300, Entry("Id", {{BAD_UTF8, "x"}})),
         false,
         false,
         {}},
        {"BrokenDefaultLanguageIsRefused", Field(20, Field(10, BAD_UTF8)), false, false, {}},
        {"BrokenStoryTitleIsRefused", Field(10, StoryBytes(BAD_UTF8)) + TABLE, false, false, {}},
        {"TruncatedMessageIsRefused",
         (STORY + TABLE).substr(0, STORY.size() + TABLE.size() - 1),
         false,
         false,
         {}},
        {"LengthPastItsMessageIsRefused",
         Field(300, Field(1, Field(1, "Id") + Tag(2, 2) + Varint(50) + "short")),
         false,
         false,
         {}},
    };
}

class ContentPackageTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(ContentPackageTest, AgreesWithTheOrdinaryDecode) {
    const auto& c = GetParam();
    Proto::Gloamwick ordinary;
    const bool ordinaryAccepts = ordinary.ParseFromString(c.bytes);
    // The ordinary decoder is the reference; a case whose bytes it judges differently stops here,
    // before the code under test is blamed.
    ASSERT_EQ(ordinaryAccepts, c.accepted) << "the case's own bytes are not what it claims";

    auto decoded = ContentPackage::Decode({c.bytes.begin(), c.bytes.end()});
    ASSERT_EQ(static_cast<bool>(decoded), c.accepted) << (decoded ? "" : decoded.Error().Text());
    if (!decoded) {
        // The refused cases share one error text, whichever part of the message is broken.
        EXPECT_EQ(decoded.Error().Text(), "the \"data\" entry is not a valid content message");
        return;
    }
    const auto& package = decoded.Value();
    EXPECT_EQ(package->Indexed(), c.indexed);
    // Must stop the test on a mismatch, because the loop below reads both messages with the same
    // index.
    ASSERT_EQ(package->Message().stories_size(), ordinary.stories_size());
    for (int i = 0; i < ordinary.stories_size(); ++i)
        EXPECT_EQ(package->Message().stories(i).SerializeAsString(),
                  ordinary.stories(i).SerializeAsString());
    for (const auto& lookup : c.lookups) {
        SCOPED_TRACE(lookup.Id + " in " + lookup.Lang);
        // "en" is the fallback: asking for "Title.a" in "fr" gives "The Bell".
        auto text = package->Find(lookup.Table, lookup.Id, lookup.Lang, "en");
        // Tests for a result before reading it, so a missing text compares as no value and stays
        // distinct from an empty one.
        EXPECT_EQ(text ? std::optional<std::string>(*text) : std::nullopt, lookup.Expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Content, ContentPackageTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace GW::Test
