#include "support/Process.h"

#include <sys/wait.h>

#include <cstdio>

namespace GW::Test {

ProcessResult RunCommand(const std::string& command) {
    ProcessResult r;
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p)
        return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        r.Output.append(buf, n);
    int st = pclose(p);
    r.Status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

ProcessResult RunApp(const std::string& arguments) { return RunCommand(std::string(GW_APP_PATH) + " " + arguments); }

}  // namespace GW::Test
