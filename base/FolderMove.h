#pragma once

#include <filesystem>

#include "base/Result.h"

namespace Base {

// Moves the folder `from`, with everything in it, to `to`, which must be absent or an empty
// folder. A rename where the two are on one file system; across file systems a copy into a
// sibling of `to` that takes its name only when it is whole, and then `from` is removed. A move
// that fails leaves `from` as it was and `to` as it was before.
Status MoveFolder(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace Base
