/*
 * Publishes builds into a folder tree, one folder per build number below prod. Publish makes the
 * files from sources and Republish takes them from an earlier build; both hand Place a function
 * that fills a staging folder. Place signs the staged info files if there is a secret key,
 * compares the staged files with the published ones and moves in those that differ. A build below
 * the highest one, or a change to a published package or info file, is refused unless forced, and
 * these checks come before the first change to the build's folder.
 */
#include "tools/gwpack/ServerTree.h"

#include <stdlib.h>

#include <charconv>
#include <nlohmann/json.hpp>
#include <vector>

#include "base/Ed25519.h"
#include "base/Files.h"
#include "content/PackageNames.h"
#include "tools/gwpack/PackageBuilder.h"

namespace GW::GwPack {

namespace {

namespace fs = std::filesystem;

// Says whether PublishedFiles also lists the .sig files. Code that asks what a build needs to be
// complete leaves them out, since signatures are optional.
enum class Signatures { Without, With };

// Packages before their info files: an app that sees a new info file finds its package already
// in place. Each signature follows its info file.
std::vector<std::string> PublishedFiles(Signatures signatures = Signatures::Without) {
    // Swaps everything from the last dot on, so content.gw gives content.json. The name must
    // contain a dot, because replace throws when rfind finds none.
    auto info = [](std::string package) {
        return package.replace(package.rfind('.'), std::string::npos, ".json");
    };
    std::vector<std::string> names = {CONTENT_PACKAGE, APP_LOCALIZATION_PACKAGE};
    // With signatures the list ends as first info, its .sig, second info, its .sig. Place moves
    // files in this order, so the order here is the order of publishing.
    for (const char* package : {CONTENT_PACKAGE, APP_LOCALIZATION_PACKAGE}) {
        names.push_back(info(package));
        if (signatures == Signatures::With)
            names.push_back(info(package) + ".sig");
    }
    return names;
}

// A staging folder beside the build folders, so that moving a file in is a rename on one file
// system; removed with the object.
class Staging {
public:
    explicit Staging(const fs::path& parent) {
        std::string pattern = (parent / ".gwpack-publish-XXXXXX").string();
        // mkdtemp creates the folder and writes its real name over the six X in pattern, so
        // pattern is the path only after success. On failure m_path stays empty, which Place tests
        // for and the destructor skips.
        if (mkdtemp(pattern.data()))
            m_path = pattern;
    }
    ~Staging() {
        if (!m_path.empty()) {
            // The overload with an error code is used because a destructor must not throw; a
            // folder that cannot be removed is left behind.
            std::error_code ec;
            fs::remove_all(m_path, ec);
        }
    }
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

std::string JoinNames(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names)
        out += (out.empty() ? "" : ", ") + n;
    return out;
}

}  // namespace

// Build 12 lives in prod/12 below the root, in a subfolder named by PACKAGE_CATEGORY.
fs::path ServerTree::BuildFolder(int32_t build) const {
    return m_root / "prod" / std::to_string(build) / PACKAGE_CATEGORY;
}

std::optional<int32_t> ServerTree::HighestPublished() const {
    std::optional<int32_t> highest;
    std::error_code ec;
    // If prod cannot be opened, as in a new tree where it does not exist yet, the loop runs zero
    // times and the result is empty, which Place takes as no lower limit.
    for (const auto& entry : fs::directory_iterator(m_root / "prod", ec)) {
        if (!entry.is_directory(ec))
            continue;
        std::string name = entry.path().filename().string();
        int32_t number = 0;
        // from_chars stops at the first character that is no digit, so the whole name must be used
        // up: 12 counts, while 12.old and a staging folder do not. A number too large for int32_t
        // sets err. A folder counts by its name alone, even if it holds no files.
        auto [end, err] = std::from_chars(name.data(), name.data() + name.size(), number);
        if (err != std::errc() || end != name.data() + name.size() || number < 0)
            continue;
        if (!highest || number > *highest)
            highest = number;
    }
    return highest;
}

ServerTree::Outcome ServerTree::Publish(const ContentSources& sources, int32_t build, Force force,
                                        std::string& message) const {
    // The lambda may capture by reference because Place calls it before it returns and does not
    // keep it.
    return Place(
        build, force,
        [&](const fs::path& staging) { return PackageBuilder::WriteAll(sources, build, staging); },
        message);
}

ServerTree::Outcome ServerTree::Republish(int32_t from, int32_t build, Force force,
                                          std::string& message) const {
    const fs::path source = BuildFolder(from);
    // Checked before anything is created, so a wrong number leaves no trace in the tree.
    // Signatures are not required of the source, as they cover its old build number and are not
    // copied.
    for (const auto& name : PublishedFiles())
        if (std::error_code ec; !fs::is_regular_file(source / name, ec)) {
            message = "build " + std::to_string(from) + " is not published under " +
                      (m_root / "prod").string() + " (no " + (source / name).string() +
                      "); give a build that is";
            return Outcome::Failed;
        }
    // The packages as they are; only the build number in their info files changes.
    return Place(
        build, force,
        [&](const fs::path& staging) -> Base::Status {
            for (const auto& name : PublishedFiles()) {
                auto bytes = Base::ReadWholeFile(source / name);
                if (!bytes)
                    return bytes.Error();
                std::string out = bytes.Value();
                if (name.ends_with(".json")) {
                    // With exceptions turned off, broken JSON gives a discarded value, which
                    // is_object rejects, so it ends as an error message too. Size and hashes can
                    // stay, because the packages are copied byte for byte.
                    auto info = nlohmann::ordered_json::parse(out, nullptr, false);
                    if (!info.is_object() || !info.contains("Build"))
                        return Base::Failure("", (source / name).string() + " is no info file");
                    info["Build"] = build;
                    out = info.dump();
                }
                if (auto written = Base::WriteFileAtomically(staging / name, out); !written)
                    return written;
            }
            return Base::DONE;
        },
        message);
}

// The stage function must write each name of PublishedFiles() into the folder it is given. Every
// outcome leaves a text in message, success included.
ServerTree::Outcome ServerTree::Place(int32_t build, Force force,
                                      const std::function<Base::Status(const fs::path&)>& stage,
                                      std::string& message) const {
    const fs::path prod = m_root / "prod";
    const fs::path target = BuildFolder(build);
    const std::string buildName = "build " + std::to_string(build);

    // Only a lower number is refused. With 7 as the highest, build 6 stops here, while 7 goes on
    // to the comparison below, so that it can be completed or signed later.
    if (auto highest = HighestPublished(); highest && build < *highest && force == Force::No) {
        message = buildName + " is below build " + std::to_string(*highest) +
                  ", the highest published under " + prod.string() +
                  "; an app that holds that build never takes a lower one. Publish with --build " +
                  std::to_string(*highest + 1) + ", or pass --force to publish " + buildName +
                  " anyway";
        return Outcome::BelowHighest;
    }

    std::error_code ec;
    fs::create_directories(prod, ec);
    if (ec) {
        message = "cannot create " + prod.string() + ": " + ec.message();
        return Outcome::Failed;
    }
    // Needs prod to exist, hence its creation above. From here on every return removes the folder
    // with what is left in it.
    Staging staging(prod);
    if (staging.Path().empty()) {
        message = "cannot create a staging folder in " + prod.string();
        return Outcome::Failed;
    }
    if (auto written = stage(staging.Path()); !written) {
        message = written.Error().Text();
        return Outcome::Failed;
    }
    // Signed here, on the publisher's machine: the secret key never has to be on the host.
    const Signatures signatures = m_secretKey.empty() ? Signatures::Without : Signatures::With;
    // Signing has to follow the stage step, since it covers the exact bytes of the info file,
    // build number included. The info file holds the package's SHA-256, so the signature vouches
    // for the package through it.
    if (signatures == Signatures::With)
        for (const auto& name : PublishedFiles())
            if (name.ends_with(".json")) {
                auto info = Base::ReadWholeFile(staging.Path() / name);
                if (!info) {
                    message = info.Error().Text();
                    return Outcome::Failed;
                }
                if (auto written = Base::WriteFileAtomically(
                        staging.Path() / (name + ".sig"), Ed25519::Sign(info.Value(), m_secretKey));
                    !written) {
                    message = written.Error().Text();
                    return Outcome::Failed;
                }
            }

    // A file missing from the target counts as changed but not as replaced. For a new build,
    // changed therefore lists all files while replaces stays false, and no force is needed.
    std::vector<std::string> changed;
    bool replaces = false;
    for (const auto& name : PublishedFiles(signatures)) {
        auto published = Base::ReadWholeFile(target / name);
        auto staged = Base::ReadWholeFile(staging.Path() / name);
        if (!published || !staged || published.Value() != staged.Value()) {
            changed.push_back(name);
            // A new signature of the same bytes is harmless: a cached old one still verifies with
            // the key it was made with, which apps keep during a change of keys.
            replaces = replaces || (!name.ends_with(".sig") && fs::exists(target / name, ec));
        }
    }
    if (changed.empty()) {
        message = buildName + " is already published in " + target.string() +
                  " with these files; nothing changed";
        return Outcome::Unchanged;
    }
    // Signing a published build changes nothing that apps or caches hold.
    if (replaces && force == Force::No) {
        message = buildName + " is already published in " + target.string() +
                  ", and these sources would change " + JoinNames(changed) +
                  "; caches and CDNs may go on serving the old files under the same names. "
                  "Publish with a higher --build, or pass --force to replace it";
        return Outcome::WouldOverwrite;
    }

    // Made only after the checks, because HighestPublished counts a build folder by its name: a
    // refused build must not leave one behind.
    fs::create_directories(target, ec);
    if (ec) {
        message = "cannot create " + target.string() + ": " + ec.message();
        return Outcome::Failed;
    }
    // Each file is replaced by a rename, so a server never hands out half a package.
    for (const auto& name : changed) {
        // The names still have the order of PublishedFiles, packages first. If a move fails, the
        // files moved before it stay in place.
        fs::rename(staging.Path() / name, target / name, ec);
        if (ec) {
            message = "cannot move " + name + " into " + target.string() + ": " + ec.message();
            return Outcome::Failed;
        }
    }
    message = buildName + " published in " + target.string();
    return Outcome::Published;
}

// Looks only for the packages and info files and does not read them, so a build without signatures
// is held as well.
bool ServerTree::Holds(int32_t build) const {
    for (const auto& name : PublishedFiles())
        if (std::error_code ec; !fs::is_regular_file(BuildFolder(build) / name, ec))
            return false;
    return true;
}

}  // namespace GW::GwPack
