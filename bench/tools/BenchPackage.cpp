// Writes a generated content package and its info file:
//   gw_bench_package --stories N [--padding-mb M] [--store] [--tag T] [--build B] --out FILE.gw
//   gw_bench_package --long-text-from PACKAGE.gw --long-text-kb K [--build B] --out FILE.gw
// The second form copies a package and adds a story with a case text of K KB to it.
// The info file goes beside the package with the extension ".json".
#include <CLI/CLI.hpp>

#include <filesystem>
#include <iostream>

#include "bench/support/BenchContent.h"
#include "testkit/Files.h"

int main(int argc, char** argv) {
    GW::Bench::LibraryOptions options;
    double paddingMb = 0;
    bool store = false;
    int build = 1;
    std::string out;
    CLI::App cli{"Writes a generated content package and its info file"};
    std::string longTextFrom;
    size_t longTextKb = 256;
    auto* stories = cli.add_option("--stories", options.Stories, "Number of stories");
    auto* from = cli.add_option("--long-text-from", longTextFrom,
                                "Package to copy with one more story, of a long case text");
    cli.add_option("--long-text-kb", longTextKb, "Length of that story's case text in KB");
    stories->excludes(from);
    from->excludes(stories);
    cli.add_option("--padding-mb", paddingMb, "Extra text in MB, to reach a package size");
    cli.add_flag("--store", store, "Store the entry uncompressed");
    cli.add_option("--tag", options.Tag, "Prefix of ids and texts");
    cli.add_option("--new-every", options.NewEvery, "Every n-th story is new");
    cli.add_option("--build", build, "Build number of the info file");
    cli.add_option("--out", out, "Package path")->required();
    CLI11_PARSE(cli, argc, argv);
    options.PaddingBytes = static_cast<size_t>(paddingMb * 1024 * 1024);

    if (!*stories && !*from) {
        std::cerr << "gw_bench_package: --stories or --long-text-from is required\n";
        return 2;
    }

    std::string error;
    std::filesystem::path path = out;
    GW::Proto::Gloamwick library;
    if (longTextFrom.empty()) {
        library = GW::Bench::MakeLibrary(options);
    } else if (!GW::Bench::ReadPackage(longTextFrom, library, error) ||
               !GW::Bench::AddLongTextStory(library, longTextKb * 1024, error)) {
        std::cerr << "gw_bench_package: " << error << "\n";
        return 1;
    }
    if (!GW::Bench::WritePackage(
            library, path, store ? GW::Bench::Compression::Store : GW::Bench::Compression::Deflate,
            error)) {
        std::cerr << "gw_bench_package: " << error << "\n";
        return 1;
    }
    const auto size = std::filesystem::file_size(path);
    auto info = path;
    info.replace_extension(".json");
    if (!GW::Test::WriteFile(info, GW::Bench::InfoJson(build, size, GW::Bench::Sha1OfFile(path)))) {
        std::cerr << "gw_bench_package: cannot write " << info << "\n";
        return 1;
    }
    std::cout << path.string() << " " << size << "\n";
    return 0;
}
