// The check on the stream against the decoder itself: every row must get the decoder's verdict,
// whatever size the pieces come in.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "content/ContentMessageCheck.h"
#include "proto/Stories.pb.h"

namespace {

// Writes seven bits per byte, lowest first, with the high bit set while more follow: 300 becomes
// AC 02. The loop runs at least once, so zero still gives one byte.
std::string Varint(uint64_t value) {
    std::string out;
    do {
        uint8_t byte = value & 0x7F;
        value >>= 7;
        out += static_cast<char>(value ? byte | 0x80 : byte);
    } while (value);
    return out;
}

// A length-delimited field: the tag joins the field number with wire type 2, then come the body's
// size and the body. Field 10 has the tag 82, or 0x52.
std::string Len(uint32_t field, const std::string& body) {
    return Varint(field << 3 | 2) + Varint(body.size()) + body;
}

// Unknown groups of field 7, nested `depth` deep.
std::string Groups(int depth) {
    // Wire type 3 opens a group and 4 closes it. All groups open before the first one closes, so
    // the nesting really reaches the given depth.
    std::string out;
    for (int i = 0; i < depth; ++i)
        out += Varint(7 << 3 | 3);
    for (int i = 0; i < depth; ++i)
        out += Varint(7 << 3 | 4);
    return out;
}

std::string Story(const std::string& fields) {
    return Len(10, fields);
}

// Built from the inside out: a language and its text form one entry, that entry is the value
// stored under the id, and field 20 holds the table. Each level uses field 1 for the key and field
// 2 for the value.
std::string AppTable(const std::string& id, const std::string& lang, const std::string& text) {
    const std::string texts = Len(1, Len(1, lang) + Len(2, text));
    return Len(20, Len(1, Len(1, id) + Len(2, texts)));
}

// The bytes are a std::string because rows may contain zero bytes; literals with such bytes need
// an explicit length, or they would end at the first one.
struct Row {
    const char* name;
    std::string bytes;
};

// No row states a verdict, since the decoder supplies it. Nesting is tried on both sides of a
// limit of 100 levels. A story uses up one level itself, so 99 groups inside it reach the limit
// and 100 exceed it.
const Row Data[] = {
    {"Empty", ""},
    {"StoryWithTitle", Story(Len(3, "Title"))},
    {"TitleNotUtf8", Story(Len(3, "Ti\xC3tle"))},
    {"TitleWithMultiByteCharacters", Story(Len(3, "\xC3\xA9t\xE2\x82\xAC\xF0\x9F\x94\x8D"))},
    {"TitleEndsInsideACharacter", Story(Len(3, "ab\xE2\x82"))},
    {"TitleWithSurrogate", Story(Len(3, "\xED\xA0\x80"))},
    {"TitleOverlong", Story(Len(3, "\xC0\xAF"))},
    {"BytesOfUnknownFieldNeedNoUtf8", Story(Len(9, "\xFF\xFE"))},
    {"TableEntry", AppTable("Label.Loading", "en", "Loading")},
    {"TableKeyNotUtf8", AppTable("Label\xFF", "en", "Loading")},
    {"TableTextNotUtf8", AppTable("Label", "en", "Lo\xFF")},
    {"TableLanguageNotUtf8", AppTable("Label", "e\x80", "Loading")},
    {"VarintOfTenBytes", Varint(9 << 3) + std::string(9, '\xFF') + "\x01"},
    {"VarintOfElevenBytes", Varint(9 << 3) + std::string(10, '\xFF') + "\x01"},
    {"TagOfFiveBytes", std::string("\xC8\x80\x80\x80\x00", 5) + "\x01"},
    {"TagOfSixBytes", std::string("\xC8\x80\x80\x80\x80\x00", 6) + "\x01"},
    {"TagZero", std::string("\x00", 1)},
    {"EndGroupAtTop", Varint(7 << 3 | 4)},
    {"FieldNumberZero", std::string("\x02\x00", 2)},
    {"WireTypeSix", Varint(9 << 3 | 6)},
    {"StoriesAsVarintAreUnknown", Varint(10 << 3) + Varint(5)},
    {"LengthPastTheEnd", Varint(10 << 3 | 2) + Varint(5) + "ab"},
    {"NestedPastItsParent", Story(Varint(1 << 3 | 2) + Varint(4) + Len(1, "a"))},
    {"LengthOfFiveBytes", Varint(9 << 3 | 2) + std::string("\x81\x80\x80\x80\x00", 5) + "x"},
    {"LengthOverTwoGigabytes", Varint(9 << 3 | 2) + std::string("\xFF\xFF\xFF\xFF\x0F", 5)},
    {"FixedCutShort", Story(Len(22, Varint(1 << 3 | 5) + "ab"))},
    {"WoundOfTwoFloats",
     Story(Len(22, Varint(1 << 3 | 5) + std::string(4, '\0') + Varint(2 << 3 | 5) + "abcd"))},
    {"GroupsHundredDeep", Groups(100)},
    {"GroupsHundredAndOneDeep", Groups(101)},
    {"GroupsInsideAStoryAtTheLimit", Story(Groups(99))},
    {"GroupsInsideAStoryPastTheLimit", Story(Groups(100))},
    {"GroupEndsWithAnotherNumber", Varint(7 << 3 | 3) + Varint(8 << 3 | 4)},
    {"GroupWithoutEnd", Varint(7 << 3 | 3) + Varint(9 << 3) + Varint(1)},
    {"GroupEndsAtTagZero", Varint(7 << 3 | 3) + std::string("\x00", 1)},
    {"GroupWithFields", Varint(7 << 3 | 3) + Len(3, "\xFF") + Varint(9 << 3 | 1) +
                            std::string(8, 'x') + Varint(7 << 3 | 4)},
    {"TimestampOfTheStory", Story(Len(31, Varint(1 << 3) + Varint(1700000000)))},
};

class ContentMessageCheckTest : public ::testing::TestWithParam<Row> {};

TEST_P(ContentMessageCheckTest, GivesTheVerdictOfTheDecoder) {
    const std::string& bytes = GetParam().bytes;
    GW::Proto::Gloamwick message;
    const bool decoded = message.ParseFromString(bytes);
    // Buffers of one and three bytes split tags, lengths and characters between two reads, while
    // 65536 is larger than any row. The verdict must not depend on where the cuts fall.
    for (size_t buffer : {size_t{1}, size_t{3}, size_t{1} << 16}) {
        SCOPED_TRACE(buffer);
        // Starts again at zero for each buffer size, so every check reads the whole message.
        size_t at = 0;
        auto checked = GW::ContentMessageCheck::Check(
            [&](uint8_t* out, size_t room) -> Base::Result<size_t> {
                // The position never passes the end, so the subtraction can't wrap; once all bytes
                // are delivered the count is 0.
                const size_t count = std::min(room, bytes.size() - at);
                std::copy(bytes.begin() + at, bytes.begin() + at + count, out);
                at += count;
                return count;
            },
            bytes.size(), buffer);
        EXPECT_EQ(static_cast<bool>(checked), decoded);
    }
}

INSTANTIATE_TEST_SUITE_P(Messages, ContentMessageCheckTest, ::testing::ValuesIn(Data),
                         [](const auto& info) { return std::string(info.param.name); });

// A source that breaks off says so, instead of a verdict on the message.
TEST(ContentMessageCheckSourceTest, ReportsTheFailureOfItsSource) {
    // Only the size of this valid message is used; the source fails on its first call and delivers
    // none of it.
    const std::string bytes = Story(Len(3, "Title"));
    auto checked = GW::ContentMessageCheck::Check(
        [](uint8_t*, size_t) -> Base::Result<size_t> {
            return Base::Failure("", "Entry 'data' is damaged");
        },
        bytes.size());
    ASSERT_FALSE(checked);
    // The source's failure must come through with its own text, not replaced by one about a
    // malformed message.
    EXPECT_EQ(checked.Error().Text(), "Entry 'data' is damaged");
}

}  // namespace
