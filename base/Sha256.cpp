#include "base/Sha256.h"

#include <sodium.h>

#include <algorithm>
#include <cctype>

namespace GW {

struct Sha256::State {
    crypto_hash_sha256_state Hash;
};

Sha256::Sha256() : m_state(std::make_unique<State>()) {
    crypto_hash_sha256_init(&m_state->Hash);
}

Sha256::~Sha256() = default;

void Sha256::Update(const void* data, size_t size) {
    if (size > 0)
        crypto_hash_sha256_update(&m_state->Hash, static_cast<const unsigned char*>(data), size);
}

Base::Result<std::string> Sha256::HexDigest() {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&m_state->Hash, digest);
    char hex[crypto_hash_sha256_BYTES * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return std::string(hex);
}

std::string Sha256::Hex(std::string_view bytes) {
    Sha256 hash;
    hash.Update(bytes.data(), bytes.size());
    return hash.HexDigest().Value();
}

bool Sha256::IsHexDigest(std::string_view text) {
    return text.size() == crypto_hash_sha256_BYTES * 2 &&
           std::all_of(text.begin(), text.end(),
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

}  // namespace GW
