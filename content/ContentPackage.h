#pragma once

#include <cstdint>
#include <memory>
#include <memory_resource>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/Result.h"

namespace GW {
namespace Proto {
class Gloamwick;
}

// A decoded content message. The stories are decoded at once; the two string tables stay in the
// message's own bytes with an index from string id to its texts, and a text is read out of them
// when it is looked up. A library of thousands of stories in many languages is then neither
// decoded nor held twice, though only one language is read.
//
// The index is made only for the plain form the content tool writes. Anything else (unknown
// fields, a map entry with two values, text that is not UTF-8, a damaged length) is decoded the
// ordinary way instead, which also decides whether the message is valid: a package is accepted or
// refused exactly as the whole decode would, and a text found is the same text.
class ContentPackage {
public:
    enum class Table { App, Stories };

    // The package of an empty message.
    ContentPackage();
    ~ContentPackage();
    ContentPackage(const ContentPackage&) = delete;
    ContentPackage& operator=(const ContentPackage&) = delete;

    // The decoded message, or why the bytes hold none (running out of memory included).
    static Base::Result<std::unique_ptr<ContentPackage>> Decode(std::vector<uint8_t> bytes);

    // The stories (and, after an ordinary decode, the whole message).
    const Proto::Gloamwick& Message() const { return *m_message; }

    // The text of id in lang, else in fallback; none when the table has no such id or neither
    // language. The text lives as long as the package.
    std::optional<std::string_view> Find(Table table, std::string_view id, std::string_view lang,
                                         std::string_view fallback) const;

    // Whether the string tables are read from the message's bytes (the plain form).
    bool Indexed() const { return m_indexed; }

    // Where one id's texts lie in the message's bytes.
    struct Span {
        uint32_t Offset = 0;
        uint32_t Size = 0;
    };
    using Index = std::pmr::unordered_map<std::string_view, Span>;

private:
    struct Arena;
    std::unique_ptr<Arena> m_arena;
    Proto::Gloamwick* m_message = nullptr;
    std::vector<uint8_t> m_bytes;
    // The index holds a few hundred thousand small nodes: they come from large blocks and go
    // with them, not one by one.
    std::pmr::monotonic_buffer_resource m_indexMemory;
    Index m_app;
    Index m_stories;
    bool m_indexed = false;
};

}  // namespace GW
