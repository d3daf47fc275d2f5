#include "support/Process.h"

namespace GW::Test {

ProcessResult RunApp(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{GW_APP_PATH};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return RunProcess(argv);
}

}  // namespace GW::Test
