#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "proto/Stories.pb.h"

// Generated content for benchmarks and fault tests: story libraries of any size, written as real
// content packages (ZIP with the entry "data"), their info files, and tagged story texts.
namespace GW::Bench {

struct LibraryOptions {
    int Stories = 5000;
    // Every n-th story was released five days ago (new); the others over a year ago.
    int NewEvery = 10;
    // Extra text in one story, to make a package of a given size.
    size_t PaddingBytes = 0;
    // Prefix of ids and texts, so two libraries tell apart ("old", "new").
    std::string Tag = "bench";
    uint32_t Seed = 1;
};

Proto::Gloamwick MakeLibrary(const LibraryOptions& options);

enum class Compression { Deflate, Store };
// Writes the package; false with error on failure.
bool WritePackage(const Proto::Gloamwick& library, const std::filesystem::path& path,
                  Compression compression, std::string& error);

// The ids of the two stories that AddLongTextStory adds.
inline constexpr const char* LONG_TEXT_STORY_ID = "bench-long-text";
inline constexpr const char* LONG_TEXT_REFERENCE_ID = "bench-reference";

// Adds to `library` (the app's built-in content, say) two copies of its first story: one as it
// is (the reference) and one whose case text is `bytes` long, words and tags as authors write
// them; false with error when it has no story.
bool AddLongTextStory(Proto::Gloamwick& library, size_t bytes, std::string& error);
// The library in a package's entry "data"; false with error when it cannot be read.
bool ReadPackage(const std::filesystem::path& path, Proto::Gloamwick& library, std::string& error);

// The info file that the content server publishes beside a package.
std::string InfoJson(int build, uint64_t size, const std::string& sha1);
// The SHA-1 of a file as the info file carries it (lower-case hex); "" when it cannot be read.
std::string Sha1OfFile(const std::filesystem::path& path);

// A story text of about `bytes` bytes holding `tags` tags ([[i:who]] and its siblings, a few
// malformed ones among them), as authors write them.
std::string MakeTaggedText(size_t bytes, int tags, uint32_t seed = 1);

}  // namespace GW::Bench
