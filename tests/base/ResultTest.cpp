/*
 * Checks that a result holds either a value or a failure, and how a failure words its text. A
 * small helper produces one of each, so the same accessors are tried on both outcomes. The failure
 * tests build errors directly, from a fixed message and from system error numbers.
 */
#include "base/Result.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace {

Base::Result<std::unique_ptr<int>> Parse(bool ok) {
    if (!ok)
        return Base::Failure("InvalidArgument", "not a number");
    return std::make_unique<int>(7);
}

TEST(ResultTest, HoldsAValueOrAFailure) {
    auto good = Parse(true);
    ASSERT_TRUE(good);
    EXPECT_EQ(*good.Value(), 7);
    // A move-only value leaves the result whole.
    EXPECT_EQ(*std::move(good).ValueOr(nullptr), 7);

    auto bad = Parse(false);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.Error().Text(), "InvalidArgument: not a number");
    // The pointer can't be copied, so the result is moved from; a failed one hands back the
    // fallback.
    EXPECT_EQ(std::move(bad).ValueOr(nullptr), nullptr);

    Base::Status done = Base::DONE;
    EXPECT_TRUE(done);
}

TEST(FailureTest, AFixedMessageStandsAlone) {
    EXPECT_EQ(Base::Failure("", "Entry 'data' not found inside zip archive").Text(),
              "Entry 'data' not found inside zip archive");
}

TEST(FailureTest, AFileFailureKeepsThePathAndTheSystemsWords) {
    // Three errors of different causes share the kind AccessDenied, while a missing file and a
    // full disk both give IOError.
    const struct {
        const char* name;
        int errorNumber;
        const char* kind;
    } Data[] = {
        {"Missing", ENOENT, "IOError"},
        {"Denied", EACCES, "AccessDenied"},
        {"ReadOnlyDisk", EROFS, "AccessDenied"},
        {"Folder", EISDIR, "AccessDenied"},
        {"BadArgument", EINVAL, "InvalidArgument"},
        {"DiskFull", ENOSPC, "IOError"},
    };
    for (const auto& row : Data) {
        SCOPED_TRACE(row.name);
        auto failure =
            Base::Failure::OfFile("Could not open file", "/data/a.json", row.errorNumber);
        EXPECT_EQ(failure.Kind, row.kind);
        ASSERT_TRUE(failure.File);
        EXPECT_EQ(failure.File->code().value(), row.errorNumber);
        // The message is the filesystem error's own text, which is why path and system wording
        // both appear in it.
        EXPECT_EQ(failure.Message, failure.File->what());
        EXPECT_NE(failure.Message.find("/data/a.json"), std::string::npos);
        EXPECT_NE(failure.Message.find(std::strerror(row.errorNumber)), std::string::npos);
    }
}

}  // namespace
