#pragma once

#include <filesystem>
#include <string>

namespace GW::Test {

// The whole file; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);
// Writes the bytes, making the parent folders; false when the file cannot be written.
bool WriteFile(const std::filesystem::path& path, const std::string& bytes);

}  // namespace GW::Test
