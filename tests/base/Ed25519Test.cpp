// Signatures as other tools make them: a publisher may sign with any Ed25519
// implementation, so the app must agree with the published test vectors, not only with itself.
#include "base/Ed25519.h"

#include <gtest/gtest.h>

namespace {

std::string FromHex(const std::string& hex) {
    std::string bytes(hex.size() / 2, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(std::stoi(hex.substr(i * 2, 2), nullptr, 16));
    return bytes;
}

// RFC 8032, section 7.1, TEST 1 (the empty message).
TEST(Ed25519Test, VerifiesTheStandardsTestVector) {
    const std::string publicKey =
        FromHex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
    const std::string signature = FromHex(
        "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701c"
        "f9"
        "b46bd25bf5f0595bbe24655141438e7a100b");
    const std::string text = GW::Ed25519::ToBase64(signature) + "\n";
    EXPECT_TRUE(GW::Ed25519::Verify("", text, {publicKey}));
    EXPECT_FALSE(GW::Ed25519::Verify("x", text, {publicKey}));
    // Any key of the list will do; a list without the right one will not.
    const std::string other = GW::Ed25519::Generate().PublicKey;
    EXPECT_TRUE(GW::Ed25519::Verify("", text, {other, publicKey}));
    auto refused = GW::Ed25519::Verify("", text, {other});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.Error().Text(), "its signature is not by one of the content_signing_keys");
}

TEST(Ed25519Test, SignsWhatVerifiesAndNamesThePublicKey) {
    const auto pair = GW::Ed25519::Generate();
    ASSERT_EQ(pair.SecretKey.size(), GW::Ed25519::SECRET_KEY_BYTES);
    EXPECT_EQ(GW::Ed25519::PublicKeyOf(pair.SecretKey), pair.PublicKey);
    const std::string signature = GW::Ed25519::Sign("{\"Build\":7}", pair.SecretKey);
    EXPECT_EQ(signature.size(), 89u);  // 88 base64 characters and a newline
    EXPECT_TRUE(GW::Ed25519::Verify("{\"Build\":7}", signature, {pair.PublicKey}));
    EXPECT_FALSE(GW::Ed25519::Verify("{\"Build\":7} ", signature, {pair.PublicKey}));
}

// Only the standard alphabet with padding, and at most one newline after it.
TEST(Ed25519Test, Base64IsReadStrictly) {
    const struct {
        const char* name;
        const char* text;
        bool read;
    } cases[] = {
        {"Padded", "+/8=", true},           {"OneNewline", "+/8=\n", true},
        {"Unpadded", "+/8", false},         {"UrlSafeAlphabet", "-_8=", false},
        {"TwoNewlines", "+/8=\n\n", false}, {"CarriageReturn", "+/8=\r\n", false},
        {"LeadingSpace", " +/8=", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto bytes = GW::Ed25519::FromBase64(c.text);
        EXPECT_EQ(bytes.has_value(), c.read);
        if (bytes) {
            EXPECT_EQ(*bytes, "\xfb\xff");
        }
    }
    EXPECT_EQ(GW::Ed25519::ToBase64("\xfb\xff"), "+/8=");
}

}  // namespace
