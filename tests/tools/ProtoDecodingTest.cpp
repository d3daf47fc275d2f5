// Decoding of a package's "data" bytes, written here by hand on the wire, so each rule the app
// relies on is shown by bytes no encoder would choose to write.
#include <google/protobuf/text_format.h>
#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "proto/Localization.pb.h"
#include "proto/Stories.pb.h"
#include "support/TestSupport.h"
#include "zip/ZipHelper.h"

namespace {

using GW::Proto::Gloamwick;

// Wire types: 0 varint, 1 fixed64, 2 length-delimited, 3/4 group start/end, 5 fixed32.
std::string Varint(uint64_t value) {
    // Builds a base-128 varint, low seven bits first, with the high bit set on every byte but the
    // last. 300 gives 0xac 0x02: 300 & 0x7f is 0x2c, two is left after the shift so 0x80 is added,
    // then 2 ends it. The do-while matters for zero, which must still produce one 0x00 byte.
    std::string out;
    do {
        uint8_t byte = value & 0x7f;
        value >>= 7;
        out += static_cast<char>(byte | (value ? 0x80 : 0));
    } while (value);
    return out;
}
std::string Key(int field, int wireType) {
    // The wire type fills the low three bits and the field number the rest, so STORIES as a
    // length-delimited field is 10 * 8 + 2 = 82, or 0x52. Nothing limits the arguments, which lets
    // the failure cases ask for wire type 7.
    return Varint((uint64_t(field) << 3) | wireType);
}
std::string Len(int field, const std::string& payload) {
    // The payload is already encoded, so messages nest from the inside out and each length is
    // right by construction. Len(STORIES, Len(EDITOR_NAME, "a")) is 52 03 12 01 61. A wrong length
    // has to be put together from Key and Varint instead.
    return Key(field, 2) + Varint(payload.size()) + payload;
}
std::string Num(int field, uint64_t value) {
    // A zero is written out like any other value, so a case can send an explicit 0 after a 1.
    return Key(field, 0) + Varint(value);
}
std::string F32(int field, float value) {
    char raw[4];
    std::memcpy(raw, &value, 4);  // little-endian machine, as the wire format
    return Key(field, 5) + std::string(raw, 4);
}
// Takes the 64 bits as an integer, not as a double to convert.
std::string F64(int field, uint64_t value) {
    char raw[8];
    std::memcpy(raw, &value, 8);
    return Key(field, 1) + std::string(raw, 8);
}
std::string Group(int field, const std::string& body) {
    // A group carries no length; its end is the end key with the same field number.
    return Key(field, 3) + body + Key(field, 4);
}

// Field numbers of the schema.
constexpr int STORIES = 10, APP_LOCALIZATION = 20, STORIES_LOCALIZATION = 300;
constexpr int ID = 1, EDITOR_NAME = 2, TITLE = 3, BODY_GENDER = 20, WOUNDS = 22, ADVISORY = 30,
              RELEASE = 31, ENABLED_LANGUAGES = 200;
// STRINGS is 1 in the localization messages and again in the message each of their entries holds,
// so Len(STRINGS, ...) appears at two depths. A map travels as repeated entry messages with the
// key in field 1 and the value in field 2.
constexpr int STRINGS = 1, MAP_KEY = 1, MAP_VALUE = 2;

// Uses the five field numbers from base to base + 4, one for each way a value can be framed. The
// caller must pick a base whose range misses the fields defined in the enclosing message. The
// group holds a field 1 of its own, which must not be taken for field 1 of the message around it.
std::string AllUnknownKinds(int base) {
    return Num(base, 7) + F64(base + 1, 42) + Len(base + 2, "junk") + F32(base + 3, 1.5f) +
           Group(base + 4, Num(1, 3));
}

struct DecodeCase {
    // Becomes part of the test's name, so it must be unique in the suite and made only of letters,
    // digits and underscores.
    std::string name;
    std::string bytes;
    std::string expected;  // text format of the decoded message, unknown fields left out
};

// GoogleTest finds this overload by argument type; without it a failure would print the struct as
// raw bytes.
void PrintTo(const DecodeCase& c, std::ostream* os) {
    *os << c.name;
}

class DecodeRules : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeRules, DecodesAsExpected) {
    const auto& c = GetParam();
    Gloamwick decoded;
    ASSERT_TRUE(decoded.ParseFromString(c.bytes));
    // The comparison below also looks at unknown fields, and the expected text cannot list them,
    // so they are dropped first, at every depth.
    decoded.DiscardUnknownFields();
    Gloamwick expected;
    // A typing mistake in the expected text stops the test here instead of showing up as a
    // decoding difference.
    ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(c.expected, &expected)) << c.expected;
    // Repeated fields must match in order, map entries are matched by key, and a message field
    // that is present but empty differs from an absent one.
    EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(decoded, expected))
        << "decoded:\n"
        << decoded.DebugString() << "expected:\n"
        << expected.DebugString();
}

// Two cases look alike but follow opposite rules. A singular message that occurs again is merged:
// seconds 5, then nanos 7, then seconds 9 ends as 9 and 7, and an empty second Id leaves "x" in
// place. A map key that occurs again replaces its whole value, so "en" disappears and only "de"
// remains.
INSTANTIATE_TEST_SUITE_P(
    Proto, DecodeRules,
    testing::Values(
        DecodeCase{"ZeroBytesAreAnEmptyLibrary", "", ""},
        DecodeCase{"RepeatedFieldsKeepByteOrder",
                   Len(STORIES, Len(EDITOR_NAME, "b") + Len(WOUNDS, F32(1, 0.9f)) +
                                    Len(WOUNDS, F32(1, 0.1f)) + Len(ENABLED_LANGUAGES, "th") +
                                    Len(ENABLED_LANGUAGES, "en")) +
                       Len(STORIES, Len(EDITOR_NAME, "a")),
                   R"(Stories { EditorName: "b" Wounds { X: 0.9 } Wounds { X: 0.1 }
                      EnabledLanguages: "th" EnabledLanguages: "en" }
                      Stories { EditorName: "a" })"},
        DecodeCase{"LastScalarOccurrenceWins",
                   Len(STORIES, Len(TITLE, "first") + Len(TITLE, "last") + Num(BODY_GENDER, 1) +
                                    Num(BODY_GENDER, 0) + Num(ADVISORY, 1) + Num(ADVISORY, 0) +
                                    Num(ADVISORY, 1) + Len(WOUNDS, F32(2, 0.3f) + F32(2, 0.7f))),
                   R"(Stories { Title: "last" BodyGender: GT_MALE ShowParentalAdvisory: true
                      Wounds { Y: 0.7 } })"},
        DecodeCase{
            "MessageOccurrencesMergeFieldByField",
            Len(STORIES, Len(ID, Len(1, "x")) + Len(RELEASE, Num(1, 5)) + Len(ID, "") +
                             Len(RELEASE, Num(2, 7)) + Len(RELEASE, Num(1, 9))) +
                Len(STORIES_LOCALIZATION, Len(STRINGS, Len(MAP_KEY, "a") + Len(MAP_VALUE, ""))) +
                Len(STORIES_LOCALIZATION,
                    Len(10, "en") + Len(STRINGS, Len(MAP_KEY, "b") + Len(MAP_VALUE, ""))),
            R"(Stories { Id { Value: "x" } ReleaseTimestamp { seconds: 9 nanos: 7 } }
                      StoriesLocalization { defaultLanguage: "en"
                        Strings { key: "a" value {} } Strings { key: "b" value {} } })"},
        DecodeCase{
            "RepeatedMapKeyKeepsTheLaterValue",
            Len(APP_LOCALIZATION,
                Len(STRINGS,
                    Len(MAP_KEY, "Label.Loading") +
                        Len(MAP_VALUE, Len(STRINGS, Len(MAP_KEY, "en") + Len(MAP_VALUE, "old")))) +
                    Len(STRINGS, Len(MAP_KEY, "Label.Loading") +
                                     Len(MAP_VALUE, Len(STRINGS, Len(MAP_KEY, "de") +
                                                                     Len(MAP_VALUE, "neu"))))),
            R"(AppLocalization { Strings { key: "Label.Loading"
                        value { Strings { key: "de" value: "neu" } } } })"},
        DecodeCase{
            "MapEntryWithoutKeyHasTheEmptyKey",
            Len(APP_LOCALIZATION,
                Len(STRINGS, Len(MAP_VALUE, Len(STRINGS, Len(MAP_VALUE, "text"))))),
            R"(AppLocalization { Strings { key: "" value { Strings { key: "" value: "text" } } } })"},
        DecodeCase{"MapEntryWithoutValueHasTheEmptyValue",
                   Len(APP_LOCALIZATION,
                       Len(STRINGS, Len(MAP_KEY, "no.value")) +
                           Len(STRINGS, Len(MAP_KEY, "x") +
                                            Len(MAP_VALUE, Len(STRINGS, Len(MAP_KEY, "en"))))),
                   R"(AppLocalization { Strings { key: "no.value" value {} }
                        Strings { key: "x" value { Strings { key: "en" value: "" } } } })"},
        DecodeCase{
            "MapEntryFieldsInAnyOrder",
            Len(APP_LOCALIZATION,
                Len(STRINGS,
                    Len(MAP_VALUE, Len(STRINGS, Len(MAP_VALUE, "Wer") + Len(MAP_KEY, "de"))) +
                        Len(MAP_KEY, "Story.Who"))),
            R"(AppLocalization { Strings { key: "Story.Who" value { Strings { key: "de" value: "Wer" } } } })"},
        DecodeCase{"UnknownFieldsAreSkippedEverywhere",
                   AllUnknownKinds(1000) +
                       Len(STORIES, AllUnknownKinds(500) + Len(EDITOR_NAME, "kept") +
                                        Len(ID, AllUnknownKinds(50) + Len(1, "id")) +
                                        Len(WOUNDS, F32(1, 0.5f) + AllUnknownKinds(9))) +
                       Len(STORIES_LOCALIZATION,
                           Len(STRINGS, Len(MAP_KEY, "k") + AllUnknownKinds(3) +
                                            Len(MAP_VALUE, AllUnknownKinds(7) + Num(2, 1)))),
                   R"(Stories { EditorName: "kept" Id { Value: "id" } Wounds { X: 0.5 } }
                      StoriesLocalization { Strings { key: "k" value { IsManuallyAdded: true } } })"}),
    [](const testing::TestParamInfo<DecodeCase>& info) { return info.param.name; });

TEST(ProtoPresence, AbsentFieldsReadAsDefaultsAndAbsentIdDiffersFromEmptyId) {
    Gloamwick decoded;
    ASSERT_TRUE(decoded.ParseFromString(Len(STORIES, Len(EDITOR_NAME, "bare")) +
                                        Len(STORIES, Len(ID, ""))));
    // Guards the indexed access to both stories below.
    ASSERT_EQ(decoded.stories_size(), 2);
    const auto& bare = decoded.stories(0);
    EXPECT_FALSE(bare.has_id());
    EXPECT_FALSE(bare.has_releasetimestamp());
    // GT_MALE is the enum's zero value, so a story that never sent the field reads the same as one
    // that sent 0.
    EXPECT_EQ(bare.bodygender(), GW::Proto::GT_MALE);
    EXPECT_EQ(bare.title(), "");
    EXPECT_FALSE(bare.showparentaladvisory());
    EXPECT_EQ(bare.wounds_size(), 0);
    EXPECT_EQ(bare.enabledlanguages_size(), 0);
    EXPECT_TRUE(decoded.stories(1).has_id());
    // The value reads as empty here just as it would for the first story, so only has_id() tells
    // the two apart.
    EXPECT_EQ(decoded.stories(1).id().value(), "");
    EXPECT_FALSE(decoded.has_applocalization());
    EXPECT_FALSE(decoded.has_storieslocalization());
    EXPECT_FALSE(
        google::protobuf::util::MessageDifferencer::Equals(decoded.stories(0), decoded.stories(1)));
}

TEST(ProtoPresence, UnnamedEnumValueIsKept) {
    Gloamwick decoded;
    ASSERT_TRUE(decoded.ParseFromString(Len(STORIES, Num(BODY_GENDER, 2))));
    // The number stays in the field itself; had it been moved to the unknown fields, the getter
    // would return the default.
    EXPECT_EQ(static_cast<int>(decoded.stories(0).bodygender()), 2);
    EXPECT_NE(decoded.stories(0).bodygender(), GW::Proto::GT_MALE);
    // It also survives a round trip, so a tool that re-encodes does not lose it.
    Gloamwick again;
    ASSERT_TRUE(again.ParseFromString(decoded.SerializeAsString()));
    EXPECT_EQ(static_cast<int>(again.stories(0).bodygender()), 2);
}

TEST(ProtoPresence, UnknownFieldsAreHeldButLeaveDefinedFieldsIntact) {
    Gloamwick decoded;
    ASSERT_TRUE(
        decoded.ParseFromString(Num(77, 1) + Len(STORIES, Len(TITLE, "t") + Len(4000, "x"))));
    EXPECT_EQ(decoded.stories(0).title(), "t");
    // Each message keeps its own unknown fields, so the count covers field 77 only; field 4000 is
    // held by the story.
    EXPECT_EQ(decoded.GetReflection()->GetUnknownFields(decoded).field_count(), 1);
}

struct BadBytesCase {
    std::string name;
    std::string bytes;
};

void PrintTo(const BadBytesCase& c, std::ostream* os) {
    *os << c.name;
}

class DecodeFailure : public testing::TestWithParam<BadBytesCase> {};

TEST_P(DecodeFailure, IsReported) {
    Gloamwick decoded;
    // The return value is the only thing checked, since a failed parse may leave the message
    // partly filled.
    EXPECT_FALSE(decoded.ParseFromString(GetParam().bytes));
}

// Field 1000 is unknown, yet its varint is still checked: 0xff promises another byte that never
// comes. FieldNumberZero passes its size because a plain literal would stop at the NUL and become
// empty input, which decodes successfully. In TruncatedNestedStory the outer length is right and
// only the title inside overruns. The HTML text fails on its first byte: '<' is 0x3c, an end-group
// key for field 7 with no group open.
INSTANTIATE_TEST_SUITE_P(
    Proto, DecodeFailure,
    testing::Values(BadBytesCase{"TruncatedLength", Key(STORIES, 2) + Varint(10) + "abc"},
                    BadBytesCase{"TruncatedVarint", Key(1000, 0) + "\xff"},
                    BadBytesCase{"InvalidWireType", Key(5, 7)},
                    BadBytesCase{"FieldNumberZero", std::string("\x00\x01", 2)},
                    BadBytesCase{"UnmatchedGroupEnd", Key(99, 4)},
                    BadBytesCase{"TruncatedNestedStory",
                                 Len(STORIES, Key(TITLE, 2) + Varint(5) + "ab")},
                    BadBytesCase{"NotProtobufAtAll", "<html>404</html>"}),
    [](const testing::TestParamInfo<BadBytesCase>& info) { return info.param.name; });

// The app's whole reading path: the ZIP helper takes "data" out of the package bytes, then the
// decoder runs on what it returned.
TEST(ProtoPackage, ZeroByteDataEntryIsAnEmptyLibrary) {
    using Vantik::Zip::ZipHelper;
    GW::Test::TempDir tmp;
    auto path = tmp / "content.gw";
    ZipHelper::Text error;
    // The entry is stored as "DATA" and asked for as "data" below, so the lookup must ignore case.
    ASSERT_TRUE(ZipHelper::AddEntry(path, ZipHelper::Text("DATA"), ZipHelper::ByteView(), error));
    // The view passed below borrows this string's buffer, so the string has to outlive the call.
    std::string package = GW::Test::ReadFile(path);
    auto data = ZipHelper::GetEntryFromBytes(
        ZipHelper::ByteView(reinterpret_cast<const uint8_t*>(package.data()), package.size()),
        ZipHelper::Text("data"), error);
    ASSERT_FALSE(error.has_value()) << *error;
    // An entry that exists with no content must come back as a present, empty value, distinct from
    // no value at all.
    ASSERT_TRUE(data.has_value());
    EXPECT_TRUE(data->empty());
    Gloamwick decoded;
    // ParseFromArray takes its size as an int, hence the cast. With size 0 it succeeds and leaves
    // every field unset.
    ASSERT_TRUE(decoded.ParseFromArray(data->data(), static_cast<int>(data->size())));
    EXPECT_EQ(decoded.stories_size(), 0);
    EXPECT_FALSE(decoded.has_applocalization());
    EXPECT_FALSE(decoded.has_storieslocalization());
}

}  // namespace
