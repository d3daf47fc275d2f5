#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/Result.h"

namespace GW {

// SHA-1 as info files give it: lower-case hex. Fed in pieces, so a large package can be hashed
// a slice per frame.
class Sha1 {
public:
    Sha1();
    ~Sha1();
    Sha1(const Sha1&) = delete;
    Sha1& operator=(const Sha1&) = delete;

    void Update(const void* data, size_t size);
    // Ends the hash.
    Base::Result<std::string> HexDigest();

    static Base::Result<std::string> Hex(std::string_view bytes);

private:
    void* m_context = nullptr;
    bool m_failed = false;
};

}  // namespace GW
