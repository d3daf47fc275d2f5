#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "base/Result.h"

namespace GW {

// Whether bytes form a content message that decodes, judged on the stream without keeping the
// message: the decoder's rules for the wire form (tags, lengths, varints, unknown fields and
// groups, the nesting limit) and its UTF-8 rule for texts, field by field after the message
// schema. A package of hundreds of megabytes is checked in a buffer's worth of memory.
class ContentMessageCheck {
public:
    // Fills up to `size` bytes and gives their number; 0 at the end.
    using Source = std::function<Base::Result<size_t>(uint8_t* data, size_t size)>;

    // Reads the source to its end, `size` bytes in all, through a buffer of `bufferBytes`.
    static Base::Status Check(const Source& source, uint64_t size, size_t bufferBytes = 1 << 16);
};

}  // namespace GW
