#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace GW::GwPack {

// Checks a published server tree offline, as a signed app would see it: every JSON file (the
// info files and a remote configuration) needs a valid signature beside it by one of the keys,
// and every info file must describe the package beside it exactly (name, size, digests) and
// name the build of its folder.
class TreeVerifier {
public:
    struct Report {
        int Checked = 0;
        // One line per failing file: its path below the tree, then why.
        std::vector<std::string> Failures;
    };

    static Report Verify(const std::filesystem::path& root,
                         const std::vector<std::string>& publicKeys);
};

}  // namespace GW::GwPack
