/*
 * Checks SHA-256 hashing against a known digest, fed whole and in pieces, and the test for
 * digest-shaped text.
 */
#include "base/Sha256.h"

#include <gtest/gtest.h>

namespace {

TEST(Sha256Test, GivesTheStandardDigestWhetherFedWholeOrInPieces) {
    const std::string abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    EXPECT_EQ(GW::Sha256::Hex("abc"), abc);
    GW::Sha256 pieces;
    pieces.Update("a", 1);
    // An empty piece must leave the digest unchanged.
    pieces.Update("", 0);
    pieces.Update("bc", 2);
    EXPECT_EQ(pieces.HexDigest().Value(), abc);
    EXPECT_TRUE(GW::Sha256::IsHexDigest(abc));
    EXPECT_FALSE(GW::Sha256::IsHexDigest(abc.substr(1)));
    EXPECT_FALSE(GW::Sha256::IsHexDigest("build-7-mark"));
}

}  // namespace
