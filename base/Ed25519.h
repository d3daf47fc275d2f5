#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Result.h"

namespace GW {

// Ed25519 signatures over published files (libsodium). Keys and signatures travel as text: the
// standard base64 alphabet with padding, one trailing newline allowed. Raw keys are byte strings.
class Ed25519 {
public:
    static constexpr size_t PUBLIC_KEY_BYTES = 32;
    static constexpr size_t SECRET_KEY_BYTES = 64;
    static constexpr size_t SIGNATURE_BYTES = 64;

    struct KeyPair {
        std::string PublicKey;
        std::string SecretKey;
    };

    static std::string ToBase64(std::string_view bytes);
    // Null unless the text is standard padded base64, with at most one "\n" after it.
    static std::optional<std::string> FromBase64(std::string_view text);

    // A public key as the build settings give it; the failure says what is wrong with it.
    static Base::Result<std::string> PublicKeyFromText(std::string_view text);
    // A secret key as `gwpack keygen` writes it.
    static Base::Result<std::string> SecretKeyFromText(std::string_view text);
    static std::string PublicKeyOf(std::string_view secretKey);

    static KeyPair Generate();
    // The signature file's text: base64 and a newline.
    static std::string Sign(std::string_view message, std::string_view secretKey);
    // Done when signatureText holds a signature of exactly these bytes by one of the keys; the
    // failure says why not, in words for a log line.
    static Base::Status Verify(std::string_view message, std::string_view signatureText,
                               const std::vector<std::string>& publicKeys);
};

}  // namespace GW
