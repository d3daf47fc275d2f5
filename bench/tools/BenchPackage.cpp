// Writes a generated content package and its info file:
//   gw_bench_package --stories N [--padding-mb M] [--store] [--tag T] [--build B] --out FILE.gw
// The info file goes beside the package with the extension ".json".
#include <CLI/CLI.hpp>

#include <filesystem>
#include <iostream>

#include "bench/support/BenchContent.h"
#include "testkit/Files.h"

// The package must be complete before its info file is made, since that carries the package's
// final size and hash. The seed is not an option, so runs with equal options draw the same texts.
int main(int argc, char** argv) {
    GW::Bench::LibraryOptions options;
    double paddingMb = 0;
    bool store = false;
    int build = 1;
    std::string out;
    CLI::App cli{"Writes a generated content package and its info file"};
    cli.add_option("--stories", options.Stories, "Number of stories")->required();
    cli.add_option("--padding-mb", paddingMb, "Extra text in MB, to reach a package size");
    cli.add_flag("--store", store, "Store the entry uncompressed");
    cli.add_option("--tag", options.Tag, "Prefix of ids and texts");
    cli.add_option("--new-every", options.NewEvery, "Every n-th story is new");
    cli.add_option("--build", build, "Build number of the info file");
    cli.add_option("--out", out, "Package path")->required();
    // Returns from main here on bad arguments or --help, before anything is written.
    CLI11_PARSE(cli, argc, argv);
    // Fractions work: 1.5 becomes 1572864 bytes. This is the size before compression.
    options.PaddingBytes = static_cast<size_t>(paddingMb * 1024 * 1024);

    std::string error;
    std::filesystem::path path = out;
    if (!GW::Bench::WritePackage(
            GW::Bench::MakeLibrary(options), path,
            store ? GW::Bench::Compression::Store : GW::Bench::Compression::Deflate, error)) {
        std::cerr << "gw_bench_package: " << error << "\n";
        return 1;
    }
    // Measured on the finished archive, so it includes compression and ZIP headers, unlike
    // PaddingBytes.
    const auto size = std::filesystem::file_size(path);
    // Replaces the last extension: "content.gw" gets "content.json" in the same folder.
    auto info = path;
    info.replace_extension(".json");
    if (!GW::Test::WriteFile(info, GW::Bench::InfoJson(build, size, GW::Bench::Sha1OfFile(path)))) {
        std::cerr << "gw_bench_package: cannot write " << info << "\n";
        return 1;
    }
    std::cout << path.string() << " " << size << "\n";
    return 0;
}
