/*
 * Reads and writes whole files for tests; a file that cannot be read gives the same result as an
 * empty one.
 */
#include "testkit/Files.h"

#include <fstream>

#include "base/Files.h"

namespace GW::Test {

std::string ReadFile(const std::filesystem::path& path) {
    return Base::ReadWholeFile(path).ValueOr("");
}

bool WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    // A folder that cannot be made shows up below, as a file that fails to open.
    std::error_code ec;
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    return static_cast<bool>(out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())));
}

}  // namespace GW::Test
