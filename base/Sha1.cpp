/*
 * Hashes bytes with libcrypto and writes the digest as hex. A failure in any step sets m_failed;
 * later updates then do nothing and HexDigest returns the error, so a caller checks one result at
 * the end.
 */
#include "base/Sha1.h"

#include <openssl/evp.h>

#include <cstdio>

namespace GW {

Sha1::Sha1() : m_context(EVP_MD_CTX_new()) {
    auto* context = static_cast<EVP_MD_CTX*>(m_context);
    m_failed = !context || EVP_DigestInit_ex(context, EVP_sha1(), nullptr) != 1;
}

Sha1::~Sha1() {
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(m_context));
}

void Sha1::Update(const void* data, size_t size) {
    // Skipping empty pieces keeps a null pointer with size 0 away from libcrypto.
    if (!m_failed && size > 0 &&
        EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(m_context), data, size) != 1)
        m_failed = true;
}

Base::Result<std::string> Sha1::HexDigest() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (m_failed || EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(m_context), digest, &length) != 1) {
        m_failed = true;
        return Base::Failure("DigestError", "libcrypto could not make the SHA-1 digest");
    }
    std::string hex;
    hex.reserve(length * 2);
    // Two digits and the terminating null; byte 0x0A gives "0a".
    char pair[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}

Base::Result<std::string> Sha1::Hex(std::string_view bytes) {
    Sha1 hash;
    hash.Update(bytes.data(), bytes.size());
    return hash.HexDigest();
}

}  // namespace GW
