#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "testkit/ChildProcess.h"

namespace GW::Test {

// Runs the built app with these arguments, without a shell, and collects what it prints
// (standard output and error, interleaved).
ProcessResult RunApp(const std::vector<std::string>& arguments);
// The same with the app's address space limited (RLIMIT_AS, set by prlimit), as on a device with
// little memory; 0 = no limit.
ProcessResult RunAppWithMemoryLimit(const std::vector<std::string>& arguments,
                                    uint64_t addressSpaceBytes);

// Runs body in a forked child of the test, for what must not touch the test process itself
// (resource limits, dropped privileges). Assertions in body report in the child's output as
// usual. Returns the child's exit status: 0 when no assertion failed, -1 when it did not exit.
int RunInChild(const std::function<void()>& body);

// Gives up the powers that let root ignore file permissions, so that a read-only folder is
// read-only for this process too; nothing for other users. Meant for a child of RunInChild.
bool DropFilePermissionOverrides();

}  // namespace GW::Test
