#pragma once

#include <string>

namespace GW::Test {

struct ProcessResult {
    int Status = -1;  // exit status, -1 when it did not exit normally
    std::string Output;  // standard output and error, interleaved
};

// Runs a shell command and collects what it prints.
ProcessResult RunCommand(const std::string& command);
// Runs the built app with these arguments.
ProcessResult RunApp(const std::string& arguments);

}  // namespace GW::Test
