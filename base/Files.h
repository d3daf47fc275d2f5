#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/Result.h"

namespace Base {

// The whole content of a regular file. Anything else at the path (a folder, a FIFO, a device)
// fails at once instead of blocking or reading forever.
Result<std::string> ReadWholeFile(const std::filesystem::path& path);
Result<std::vector<std::uint8_t>> ReadWholeFileBytes(const std::filesystem::path& path);
// As above, but a file of more than maxBytes fails (EFBIG) without being read, so a huge file
// costs neither the time nor the memory to load it.
Result<std::string> ReadWholeFile(const std::filesystem::path& path, std::size_t maxBytes);

// Replaces the file at path with bytes so that a crash or power cut leaves either the old file or
// the new one, never half of either: written to a temporary file beside it, synced, renamed over
// it, the folder synced. Missing folders are created; a failure leaves the old file as it was.
Status WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// The last steps of the above for a file written by other means: syncs the open descriptor of
// `written`, renames it to `path` and syncs the folder. The descriptor stays open; `written` is
// left in place when this fails.
Status MoveIntoPlace(int fd, const std::filesystem::path& written,
                     const std::filesystem::path& path);
// As above, for a file that is no longer open.
Status MoveIntoPlace(const std::filesystem::path& written, const std::filesystem::path& path);

// Makes a rename or a new file in the folder of path survive a power cut; best effort.
void SyncFolderOf(const std::filesystem::path& path);

}  // namespace Base
