#pragma once

#include <string>
#include <vector>

#include "testkit/ChildProcess.h"

namespace GW::Test {

// Runs the built app with these arguments, without a shell, and collects what it prints
// (standard output and error, interleaved).
ProcessResult RunApp(const std::vector<std::string>& arguments);

}  // namespace GW::Test
