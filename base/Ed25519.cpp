/*
 * Signs and verifies byte strings with libsodium, converting keys and signatures to and from
 * base64 text at the edges. Decoded text gets a length check before use, since the library takes
 * raw pointers and assumes full-size keys. Generating, signing and verifying first ask Ready,
 * which starts the library once; the conversions and PublicKeyOf do without it.
 */
#include "base/Ed25519.h"

#include <sodium.h>

namespace GW {

namespace {

// Idempotent and thread-safe; only a machine without a random source fails it.
bool Ready() {
    // sodium_init gives 0 on the first start and 1 when already started; only -1 is a failure.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

const unsigned char* Bytes(std::string_view text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

}  // namespace

std::string Ed25519::ToBase64(std::string_view bytes) {
    // The macro counts the terminating NUL too: 32 bytes become 44 characters, so 45 here.
    std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), Bytes(bytes), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    text.pop_back();  // the terminating NUL
    return text;
}

std::optional<std::string> Ed25519::FromBase64(std::string_view text) {
    if (text.ends_with('\n'))
        text.remove_suffix(1);
    // Three bytes for each full group of four, plus three spare for a broken last group: 44
    // characters get 36 bytes, of which a public key fills 32.
    std::string bytes(text.size() / 4 * 3 + 3, '\0');
    size_t length = 0;
    const char* end = nullptr;
    // Given an end pointer, libsodium stops at the first foreign character and still reports
    // success, so end must be compared too; a second newline is refused this way.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(),
                          text.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return std::nullopt;
    bytes.resize(length);
    return bytes;
}

Base::Result<std::string> Ed25519::PublicKeyFromText(std::string_view text) {
    auto key = FromBase64(text);
    if (!key)
        return Base::Failure("", "is not standard base64");
    if (key->size() != PUBLIC_KEY_BYTES)
        return Base::Failure("", "decodes to " + std::to_string(key->size()) + " bytes, not the " +
                                     std::to_string(PUBLIC_KEY_BYTES) + " of a public key");
    return std::move(*key);
}

Base::Result<std::string> Ed25519::SecretKeyFromText(std::string_view text) {
    auto key = FromBase64(text);
    if (!key || key->size() != SECRET_KEY_BYTES)
        return Base::Failure("", "is no secret key written by gwpack keygen");
    return std::move(*key);
}

std::string Ed25519::PublicKeyOf(std::string_view secretKey) {
    std::string key(PUBLIC_KEY_BYTES, '\0');
    // libsodium's secret key carries the public key in its second half, so this is a plain copy.
    if (secretKey.size() == SECRET_KEY_BYTES)
        crypto_sign_ed25519_sk_to_pk(reinterpret_cast<unsigned char*>(key.data()),
                                     Bytes(secretKey));
    return key;
}

Ed25519::KeyPair Ed25519::Generate() {
    KeyPair pair{std::string(PUBLIC_KEY_BYTES, '\0'), std::string(SECRET_KEY_BYTES, '\0')};
    if (Ready())
        crypto_sign_keypair(reinterpret_cast<unsigned char*>(pair.PublicKey.data()),
                            reinterpret_cast<unsigned char*>(pair.SecretKey.data()));
    else
        pair = {};
    return pair;
}

// An empty result means nothing was signed; otherwise the text is 88 characters and a newline.
std::string Ed25519::Sign(std::string_view message, std::string_view secretKey) {
    std::string signature(SIGNATURE_BYTES, '\0');
    if (!Ready() || secretKey.size() != SECRET_KEY_BYTES)
        return {};
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         Bytes(message), message.size(), Bytes(secretKey));
    return ToBase64(signature) + "\n";
}

Base::Status Ed25519::Verify(std::string_view message, std::string_view signatureText,
                             const std::vector<std::string>& publicKeys) {
    if (!Ready())
        return Base::Failure("", "libsodium could not start");
    auto signature = FromBase64(signatureText);
    if (!signature)
        return Base::Failure("", "its signature is not standard base64");
    if (signature->size() != SIGNATURE_BYTES)
        return Base::Failure("", "its signature has " + std::to_string(signature->size()) +
                                     " bytes, not " + std::to_string(SIGNATURE_BYTES));
    // One matching key is enough, and an empty list fails. Keys of another size are skipped,
    // because the library reads 32 bytes whatever the string holds.
    for (const auto& key : publicKeys)
        if (key.size() == PUBLIC_KEY_BYTES &&
            crypto_sign_verify_detached(Bytes(*signature), Bytes(message), message.size(),
                                        Bytes(key)) == 0)
            return Base::DONE;
    return Base::Failure("", "its signature is not by one of the content_signing_keys");
}

}  // namespace GW
