/*
 * Walks a tree for .json files and collects one line for each that fails. A file is first checked
 * against its signature; only then, if it lies in a build folder, is its text parsed and compared
 * with the package beside it. JSON outside such a folder needs only the signature. One bad file
 * does not stop the run, so the report covers the rest too.
 */
#include "tools/gwpack/TreeVerifier.h"

#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>
#include <optional>

#include "base/Ed25519.h"
#include "base/Files.h"
#include "base/Sha1.h"
#include "base/Sha256.h"

namespace GW::GwPack {

namespace {

namespace fs = std::filesystem;

// The build of a folder ROOT/prod/<build>/<category>/, if the file is in one.
std::optional<int64_t> BuildOfFolder(const fs::path& relative) {
    // The four parts are prod, build, category and file name: prod/412/AppData/Core.json gives
    // 412, while prod/Core.json gives nothing.
    auto parts = std::vector<fs::path>(relative.begin(), relative.end());
    if (parts.size() != 4 || parts[0] != "prod")
        return std::nullopt;
    const std::string name = parts[1].string();
    int64_t build = 0;
    auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), build);
    // The whole name must be a number; from_chars alone would accept 12a as 12.
    if (name.empty() || ec != std::errc() || end != name.data() + name.size())
        return std::nullopt;
    return build;
}

struct Problem {
    fs::path File;  // the info file, or its package when the package is what differs
    std::string Why;
};

// Why the info file does not describe its package, if it does not.
std::optional<Problem> InfoProblem(const fs::path& infoPath, const std::string& text,
                                   int64_t folderBuild) {
    // Used while the info file itself is at fault; once its package is being read, problems name
    // the package instead.
    auto of = [&](std::string why) { return Problem{infoPath, std::move(why)}; };
    // With exceptions off, bad JSON gives a discarded value, which is no object and so fails the
    // next check. The value() calls below can still throw on a field of another type; Verify
    // catches that.
    auto info = nlohmann::json::parse(text, nullptr, false);
    if (!info.is_object())
        return of("is no info file (not a JSON object)");
    if (!info.contains("Build") || !info["Build"].is_number_integer() ||
        info["Build"].get<int64_t>() != folderBuild)
        return of("its Build is not " + std::to_string(folderBuild) + ", the build of its folder");
    const std::string package = info.value("Package", "");
    const std::string expected = infoPath.stem().string() + ".gw";
    // Core.json must name Core.gw. Comparing before the path is built keeps a name from the JSON
    // from leading into another folder.
    if (package != expected)
        return of("its Package \"" + package + "\" is not " + expected);
    const fs::path packagePath = infoPath.parent_path() / package;
    const std::string infoName = infoPath.filename().string();
    auto bytes = Base::ReadWholeFile(packagePath);
    if (!bytes)
        return Problem{packagePath, "is missing or unreadable"};
    // The size is compared before any digest is computed, and gives a clearer message for a
    // truncated package.
    if (!info.contains("Size") || !info["Size"].is_number_integer() ||
        info["Size"].get<int64_t>() != static_cast<int64_t>(bytes.Value().size()))
        return Problem{packagePath, "its " + std::to_string(bytes.Value().size()) +
                                        " bytes are not the Size " + infoName + " gives"};
    if (info.value("SHA256", "") != Sha256::Hex(bytes.Value()))
        return Problem{packagePath, "its SHA-256 is not the SHA256 " + infoName + " gives"};
    const std::string sha1 = info.value("SHA1", "");
    // Only a 40-character value is compared; a missing one or one of another length is passed
    // over. If the digest cannot be computed, the empty fallback differs from it and is reported.
    if (sha1.size() == 40 && sha1 != Sha1::Hex(bytes.Value()).ValueOr(""))
        return Problem{packagePath, "its SHA-1 is not the SHA1 " + infoName + " gives"};
    return std::nullopt;
}

}  // namespace

TreeVerifier::Report TreeVerifier::Verify(const fs::path& root,
                                          const std::vector<std::string>& publicKeys) {
    Report report;
    std::vector<fs::path> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file(ec) && it->path().extension() == ".json")
            files.push_back(it->path());
    // A walk that breaks off is reported under the root, and the files found before that are still
    // checked.
    if (ec)
        report.Failures.push_back(root.string() + ": cannot be read: " + ec.message());
    // Directory order is unspecified; sorting makes reports of the same tree comparable.
    std::sort(files.begin(), files.end());
    for (const auto& path : files) {
        // Counted before any check, so failing files are included.
        ++report.Checked;
        const fs::path relative = path.lexically_relative(root);
        auto fail = [&](const std::string& why) {
            report.Failures.push_back(relative.string() + ": " + why);
        };
        auto text = Base::ReadWholeFile(path);
        if (!text) {
            fail("cannot be read");
            continue;
        }
        // The suffix is added to the full name, as in Core.json.sig.
        auto signature = Base::ReadWholeFile(path.string() + ".sig");
        if (!signature) {
            fail("has no signature (" + relative.string() + ".sig)");
            continue;
        }
        if (auto verified = Ed25519::Verify(text.Value(), signature.Value(), publicKeys);
            !verified) {
            fail(verified.Error().Text());
            continue;
        }
        auto build = BuildOfFolder(relative);
        if (!build)
            continue;
        try {
            // Takes the very text whose signature was verified instead of reading the file again.
            // The line is built without fail() because the problem may lie in the package.
            if (auto problem = InfoProblem(path, text.Value(), *build))
                report.Failures.push_back(problem->File.lexically_relative(root).string() + ": " +
                                          problem->Why);
        } catch (const nlohmann::json::exception&) {  // a text where a number belongs, say
            fail("is no info file (a field of the wrong type)");
        }
    }
    return report;
}

}  // namespace GW::GwPack
