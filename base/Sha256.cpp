/*
 * Hashes bytes through a libcrypto context kept behind State and writes the digest as hex. Failed
 * gathers errors from the constructor and from Update, which have no result of their own, and
 * HexDigest reports them at the end.
 */
#include "base/Sha256.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>

namespace GW {

// libcrypto's SHA-256 uses the processor's SHA instructions where there are any: a package is
// hashed while it arrives, and libsodium's portable code took longer than the transfer itself.
struct Sha256::State {
    EVP_MD_CTX* Context = nullptr;
    bool Failed = false;
    ~State() { EVP_MD_CTX_free(Context); }
};

Sha256::Sha256() : m_state(std::make_unique<State>()) {
    m_state->Context = EVP_MD_CTX_new();
    m_state->Failed =
        !m_state->Context || EVP_DigestInit_ex(m_state->Context, EVP_sha256(), nullptr) != 1;
}

// Defined here because unique_ptr needs the complete State to delete it.
Sha256::~Sha256() = default;

void Sha256::Update(const void* data, size_t size) {
    if (!m_state->Failed && size > 0 && EVP_DigestUpdate(m_state->Context, data, size) != 1)
        m_state->Failed = true;
}

Base::Result<std::string> Sha256::HexDigest() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (m_state->Failed || EVP_DigestFinal_ex(m_state->Context, digest, &length) != 1) {
        m_state->Failed = true;
        return Base::Failure("DigestError", "libcrypto could not make the SHA-256 digest");
    }
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: 0xA7 gives 'a', then '7'.
        hex += DIGITS[digest[i] >> 4];
        hex += DIGITS[digest[i] & 15];
    }
    return hex;
}

// A failure comes back as an empty string, not as an error.
std::string Sha256::Hex(std::string_view bytes) {
    Sha256 hash;
    hash.Update(bytes.data(), bytes.size());
    return hash.HexDigest().ValueOr("");
}

// Upper-case digits pass too, though HexDigest writes lower case, so a comparison must allow for
// both.
bool Sha256::IsHexDigest(std::string_view text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return std::isxdigit(static_cast<unsigned char>(c)) != 0;
           });
}

}  // namespace GW
