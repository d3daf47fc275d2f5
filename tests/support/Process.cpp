#include "support/Process.h"

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace GW::Test {

ProcessResult RunApp(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{GW_APP_PATH};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return RunProcess(argv);
}

ProcessResult RunAppWithMemoryLimit(const std::vector<std::string>& arguments,
                                    uint64_t addressSpaceBytes) {
    if (addressSpaceBytes == 0)
        return RunApp(arguments);
    // prlimit sets the limit on itself and then becomes the app, which keeps it.
    std::vector<std::string> argv{"prlimit", "--as=" + std::to_string(addressSpaceBytes), "--",
                                  GW_APP_PATH};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return RunProcess(argv);
}

int RunInChild(const std::function<void()>& body) {
    // Whatever is buffered would otherwise be printed twice.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        body();
        std::fflush(nullptr);
        // Past the test framework's and the test process's exit handlers.
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool DropFilePermissionOverrides() {
    if (::geteuid() != 0)
        return true;
    // Two system calls, so no capability library is needed: drop the overrides from the
    // effective and permitted sets.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
        data[CAP_TO_INDEX(cap)].effective &= ~CAP_TO_MASK(cap);
        data[CAP_TO_INDEX(cap)].permitted &= ~CAP_TO_MASK(cap);
    }
    return ::syscall(SYS_capset, &header, data) == 0;
}

}  // namespace GW::Test
