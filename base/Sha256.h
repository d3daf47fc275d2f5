#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "base/Result.h"

namespace GW {

// SHA-256 as signed info files give it: lower-case hex. Fed in pieces, like Sha1, so a package
// can be hashed while it arrives.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void Update(const void* data, size_t size);
    // Ends the hash; fails only when libcrypto does, as Sha1's.
    Base::Result<std::string> HexDigest();

    static std::string Hex(std::string_view bytes);
    // 64 hex digits, as a digest is written.
    static bool IsHexDigest(std::string_view text);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace GW
