#include "content/ContentMessageCheck.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/stubs/common.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>
#include <vector>

#include "proto/Stories.pb.h"

namespace GW {

namespace {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::FileDescriptor;

constexpr uint32_t VARINT = 0;
constexpr uint32_t FIXED64 = 1;
constexpr uint32_t LEN = 2;
constexpr uint32_t START_GROUP = 3;
constexpr uint32_t END_GROUP = 4;
constexpr uint32_t FIXED32 = 5;

// The decoder's nesting limit: messages and groups inside the top message, at most this deep.
constexpr int RECURSION_LIMIT = 100;

// The entry's bytes in buffer-sized pieces. Every read names the end of the message it belongs
// to and fails rather than pass it: a field that runs over its message's end fails the decode
// too.
class Input {
public:
    Input(const ContentMessageCheck::Source& source, size_t bufferBytes)
        : m_source(source), m_buffer(std::max<size_t>(bufferBytes, 1)) {}

    uint64_t Position() const { return m_base + m_pos; }
    const std::optional<Base::Failure>& SourceFailure() const { return m_failure; }

    bool Byte(uint8_t& byte, uint64_t end) {
        if (Position() >= end || (m_pos == m_len && !Fill()))
            return false;
        byte = m_buffer[m_pos++];
        return true;
    }

    // `count` bytes, handed on in pieces to visit(data, size), which may refuse them.
    template <class Visit>
    bool Take(uint64_t count, uint64_t end, Visit&& visit) {
        if (count > end - Position())
            return false;
        while (count > 0) {
            if (m_pos == m_len && !Fill())
                return false;
            const size_t piece = static_cast<size_t>(std::min<uint64_t>(count, m_len - m_pos));
            if (!visit(m_buffer.data() + m_pos, piece))
                return false;
            m_pos += piece;
            count -= piece;
        }
        return true;
    }

    bool Skip(uint64_t count, uint64_t end) {
        return Take(count, end, [](const uint8_t*, size_t) { return true; });
    }

    // Whether the source ends where the message did.
    bool AtSourceEnd() { return m_pos == m_len && !Fill() && !m_failure; }

private:
    bool Fill() {
        m_base += m_len;
        m_pos = m_len = 0;
        if (m_failure)
            return false;
        auto count = m_source(m_buffer.data(), m_buffer.size());
        if (!count) {
            m_failure = count.Error();
            return false;
        }
        m_len = std::min(count.Value(), m_buffer.size());
        return m_len > 0;
    }

    const ContentMessageCheck::Source& m_source;
    std::vector<uint8_t> m_buffer;
    uint64_t m_base = 0;
    size_t m_pos = 0;
    size_t m_len = 0;
    std::optional<Base::Failure> m_failure;
};

// A text checked as UTF-8 piece by piece. A piece is cut before a character it does not hold
// whole, which then waits for the next piece: the validator sees only whole characters, so the
// verdict is the one for the text at once.
class Utf8Text {
public:
    bool Add(const uint8_t* data, size_t size) {
        if (m_held > 0) {
            const size_t take = std::min(m_need - m_held, size);
            std::copy(data, data + take, m_char + m_held);
            m_held += take;
            data += take;
            size -= take;
            if (m_held < m_need)
                return true;
            if (!Valid(m_char, m_need))
                return false;
            m_held = 0;
        }
        size_t cut = size;
        for (size_t back = 1; back <= 3 && back <= size; ++back) {
            const uint8_t byte = data[size - back];
            if ((byte & 0xC0) == 0x80)
                continue;
            if (byte >= 0xC0 && Length(byte) > back)
                cut = size - back;
            break;
        }
        if (!Valid(data, cut))
            return false;
        m_need = cut < size ? Length(data[cut]) : 0;
        m_held = size - cut;
        std::copy(data + cut, data + size, m_char);
        return true;
    }

    // A text that ends inside a character is not UTF-8.
    bool End() const { return m_held == 0; }

private:
    static size_t Length(uint8_t lead) {
        if (lead >= 0xF0 && lead <= 0xF7)
            return 4;
        if (lead >= 0xE0)
            return lead <= 0xEF ? 3 : 1;
        return lead >= 0xC0 ? 2 : 1;
    }
    // Past its ASCII start, eight bytes at a time: the validator takes a large text of plain
    // letters several times slower than the download brings it.
    static bool Valid(const uint8_t* data, size_t size) {
        size_t ascii = 0;
        for (uint64_t word; ascii + 8 <= size; ascii += 8) {
            std::memcpy(&word, data + ascii, 8);
            if (word & 0x8080808080808080ULL)
                break;
        }
        while (ascii < size && data[ascii] < 0x80)
            ++ascii;
        return ascii == size ||
               google::protobuf::internal::IsStructurallyValidUTF8(
                   reinterpret_cast<const char*>(data + ascii), static_cast<int>(size - ascii));
    }

    uint8_t m_char[4] = {};
    size_t m_held = 0;
    size_t m_need = 0;
};

uint32_t WireTypeOf(const FieldDescriptor& field) {
    switch (field.type()) {
        case FieldDescriptor::TYPE_DOUBLE:
        case FieldDescriptor::TYPE_FIXED64:
        case FieldDescriptor::TYPE_SFIXED64:
            return FIXED64;
        case FieldDescriptor::TYPE_FLOAT:
        case FieldDescriptor::TYPE_FIXED32:
        case FieldDescriptor::TYPE_SFIXED32:
            return FIXED32;
        case FieldDescriptor::TYPE_STRING:
        case FieldDescriptor::TYPE_BYTES:
        case FieldDescriptor::TYPE_MESSAGE:
            return LEN;
        case FieldDescriptor::TYPE_GROUP:
            return START_GROUP;
        default:
            return VARINT;
    }
}

// The decoder's reading rules, which are not those of the shortest encodings: a tag takes at
// most 5 bytes (higher bits dropped), a varint at most 10, a length at most 5 and below 2 GiB
// less 16.
class MessageCheck {
public:
    explicit MessageCheck(Input& in) : m_in(in) {}

    bool Message(const Descriptor& type, uint64_t end, int depth) {
        while (m_in.Position() < end) {
            uint32_t tag;
            if (!Tag(tag, end))
                return false;
            // Either would end the message before its length does.
            if (tag == 0 || (tag & 7) == END_GROUP)
                return false;
            const FieldDescriptor* field = type.FindFieldByNumber(static_cast<int>(tag >> 3));
            // A known number with another wire type is an unknown field to the decoder.
            const bool known = field && (tag & 7) == WireTypeOf(*field);
            if (!(known ? Field(*field, end, depth) : Unknown(tag, end, depth)))
                return false;
        }
        return true;
    }

private:
    bool Tag(uint32_t& tag, uint64_t end) {
        tag = 0;
        for (int i = 0; i < 5; ++i) {
            uint8_t byte;
            if (!m_in.Byte(byte, end))
                return false;
            tag |= static_cast<uint32_t>(byte & 0x7F) << (7 * i);
            if (byte < 0x80)
                return true;
        }
        return false;
    }

    bool Varint(uint64_t end) {
        for (int i = 0; i < 10; ++i) {
            uint8_t byte;
            if (!m_in.Byte(byte, end))
                return false;
            if (byte < 0x80)
                return true;
        }
        return false;
    }

    bool Length(uint64_t& length, uint64_t end) {
        length = 0;
        for (int i = 0; i < 5; ++i) {
            uint8_t byte;
            if (!m_in.Byte(byte, end) || (i == 4 && byte >= 8))
                return false;
            length |= static_cast<uint64_t>(byte & 0x7F) << (7 * i);
            if (byte < 0x80)
                return length <= static_cast<uint64_t>(INT_MAX - 16) &&
                       length <= end - m_in.Position();
        }
        return false;
    }

    bool Field(const FieldDescriptor& field, uint64_t end, int depth) {
        switch (WireTypeOf(field)) {
            case VARINT:
                return Varint(end);
            case FIXED64:
                return m_in.Skip(8, end);
            case FIXED32:
                return m_in.Skip(4, end);
            case START_GROUP:
                // No group in the content schema; one would be read as the unknown kind is.
                return Unknown(static_cast<uint32_t>(field.number()) << 3 | START_GROUP, end,
                               depth);
            default:
                break;
        }
        uint64_t length;
        if (!Length(length, end))
            return false;
        if (field.type() == FieldDescriptor::TYPE_MESSAGE) {
            if (depth + 1 > RECURSION_LIMIT)
                return false;
            return Message(*field.message_type(), m_in.Position() + length, depth + 1);
        }
        // Texts of proto3 files must be UTF-8; bytes are taken as they are.
        if (field.type() == FieldDescriptor::TYPE_STRING &&
            field.file()->syntax() == FileDescriptor::SYNTAX_PROTO3) {
            Utf8Text text;
            return m_in.Take(length, end, [&](const uint8_t* data, size_t size) {
                return text.Add(data, size);
            }) && text.End();
        }
        return m_in.Skip(length, end);
    }

    bool Unknown(uint32_t tag, uint64_t end, int depth) {
        if ((tag >> 3) == 0)
            return false;
        switch (tag & 7) {
            case VARINT:
                return Varint(end);
            case FIXED64:
                return m_in.Skip(8, end);
            case FIXED32:
                return m_in.Skip(4, end);
            case LEN: {
                uint64_t length;
                return Length(length, end) && m_in.Skip(length, end);
            }
            case START_GROUP: {
                if (depth + 1 > RECURSION_LIMIT)
                    return false;
                // Fields until the end tag of the same number; anything else that ends it fails.
                while (m_in.Position() < end) {
                    uint32_t inner;
                    if (!Tag(inner, end))
                        return false;
                    if (inner == 0 || (inner & 7) == END_GROUP)
                        return inner == tag + 1;
                    if (!Unknown(inner, end, depth + 1))
                        return false;
                }
                return false;
            }
            default:
                return false;
        }
    }

    Input& m_in;
};

}  // namespace

Base::Status ContentMessageCheck::Check(const Source& source, uint64_t size, size_t bufferBytes) {
    if (size > static_cast<uint64_t>(INT_MAX))
        return Base::Failure("", "the \"data\" entry is not a valid content message");
    Input in(source, bufferBytes);
    MessageCheck check(in);
    const bool valid = check.Message(*Proto::Gloamwick::descriptor(), size, 0);
    // Damaged data says more than the message that it broke.
    if (in.SourceFailure())
        return *in.SourceFailure();
    if (!valid)
        return Base::Failure("", "the \"data\" entry is not a valid content message");
    // The rest of the source must be empty: that is also where a damaged entry shows.
    if (!in.AtSourceEnd()) {
        if (in.SourceFailure())
            return *in.SourceFailure();
        return Base::Failure("", "the \"data\" entry holds more than its size");
    }
    return Base::DONE;
}

}  // namespace GW
