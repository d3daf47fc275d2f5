// gwpack: the content authors' tool. Story and string sources (YAML) become the two content
// packages with their info files; publish lays them out as a content-server tree; inspect and
// lint help authors see what the app will see.
#include <CLI/CLI.hpp>

#include <filesystem>
#include <iostream>
#include <string>

#include "tools/gwpack/ContentSources.h"
#include "tools/gwpack/PackageBuilder.h"
#include "tools/gwpack/PackageInspector.h"

namespace {

using namespace GW::GwPack;

// Loads the sources and prints the findings; false when any is an error.
bool LoadChecked(const std::filesystem::path& src, ContentSources& sources) {
    sources = ContentSources::Load(src);
    sources.Findings.Print(std::cerr);
    if (sources.Findings.HasErrors()) {
        std::cerr << "gwpack: " << sources.Findings.ErrorCount() << " error(s) in " << src.string()
                  << "\n";
        return false;
    }
    return true;
}

int Build(const std::filesystem::path& src, const std::filesystem::path& out, int32_t build) {
    ContentSources sources;
    if (!LoadChecked(src, sources))
        return 1;
    std::string error;
    if (!PackageBuilder::WriteAll(sources, build, out, error)) {
        std::cerr << "gwpack: " << error << "\n";
        return 1;
    }
    std::cout << "gwpack: " << sources.Stories.size() << " stories, " << sources.AppStrings.size()
              << " app strings, build " << build << " -> " << out.string() << "\n";
    return 0;
}

int Inspect(const std::filesystem::path& file, bool json) {
    GW::Proto::Gloamwick message;
    std::string error;
    if (!PackageInspector::Load(file, message, error)) {
        std::cerr << "gwpack: " << file.string() << ": " << error << "\n";
        return 1;
    }
    if (!json) {
        PackageInspector::PrintText(message, std::cout);
        return 0;
    }
    if (!PackageInspector::PrintJson(message, std::cout, error)) {
        std::cerr << "gwpack: " << file.string() << ": " << error << "\n";
        return 1;
    }
    return 0;
}

int Lint(const std::filesystem::path& src) {
    ContentSources sources;
    if (!LoadChecked(src, sources))
        return 1;
    std::cout << "gwpack: " << src.string() << ": " << sources.Stories.size() << " stories, "
              << sources.AppStrings.size() << " app strings, no errors";
    if (int warnings = sources.Findings.WarningCount())
        std::cout << ", " << warnings << " warning(s)";
    std::cout << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"gwpack: builds, publishes, inspects and lints Gloamwick content packages"};
    app.require_subcommand(1);

    std::string src, out, file;
    int32_t build = 1;
    bool json = false;

    auto* buildCmd =
        app.add_subcommand("build", "make content.gw and applocalization.gw with their info files");
    buildCmd->add_option("SRC", src, "content folder (stories/*.yaml, app_strings.yaml)")
        ->required();
    buildCmd->add_option("-o,--output", out, "output folder")->required();
    buildCmd->add_option("--build", build, "content build number for the info files")
        ->check(CLI::NonNegativeNumber);

    auto* publishCmd =
        app.add_subcommand("publish", "write the server tree ROOT/prod/N/AppData/...");
    publishCmd->add_option("SRC", src, "content folder")->required();
    publishCmd->add_option("--build", build, "content build number N")
        ->required()
        ->check(CLI::NonNegativeNumber);
    publishCmd->add_option("-o,--output", out, "server root ROOT")->required();

    auto* inspectCmd = app.add_subcommand("inspect", "print a package as the app decodes it");
    inspectCmd->add_option("FILE", file, "a .gw package")->required();
    inspectCmd->add_flag("--json", json, "print protobuf's JSON mapping of the whole message");

    auto* lintCmd = app.add_subcommand("lint", "check content sources; non-zero exit on errors");
    lintCmd->add_option("SRC", src, "content folder")->required();

    CLI11_PARSE(app, argc, argv);

    if (*buildCmd)
        return Build(src, out, build);
    if (*publishCmd)
        return Build(src, std::filesystem::path(out) / "prod" / std::to_string(build) / "AppData",
                     build);
    if (*inspectCmd)
        return Inspect(file, json);
    return Lint(src);
}
