// Writes a C++ file holding the built-in assets listed in a manifest ("name<TAB>path" per line).
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "base/Files.h"

// Reads the manifest into name and path pairs, then builds the whole source in memory: per entry a
// byte array a0, a1, ... and its size s0, s1, ..., then a table tying each name to both. An asset
// that cannot be read ends the run before the output file is touched.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: gw_embed MANIFEST OUT.cpp\n";
        return 2;
    }
    std::ifstream manifest(argv[1]);
    std::vector<std::pair<std::string, std::string>> entries;
    for (std::string line; std::getline(manifest, line);) {
        // Only the first tab splits the line, so a path may hold tabs itself. A line without a tab
        // is skipped.
        auto tab = line.find('\t');
        if (tab != std::string::npos)
            entries.emplace_back(line.substr(0, tab), line.substr(tab + 1));
    }
    std::ostringstream out;
    out << "#include \"engine/Assets.h\"\n\nnamespace {\n";
    for (size_t i = 0; i < entries.size(); ++i) {
        auto read = Base::ReadWholeFile(entries[i].second);
        if (!read) {
            std::cerr << "gw_embed: cannot read " << entries[i].second << ": "
                      << read.Error().Text() << "\n";
            return 1;
        }
        const std::string& bytes = read.Value();
        out << "alignas(8) const unsigned char a" << i << "[] = {";
        for (size_t j = 0; j < bytes.size(); ++j) {
            if (j % 24 == 0)
                out << "\n";
            // Where char is signed, byte 0xE9 would print as a negative number; the two casts make
            // it 233.
            out << static_cast<unsigned>(static_cast<unsigned char>(bytes[j])) << ",";
        }
        // The closing 0 keeps the array of an empty asset from having no elements and is not
        // counted: "AB" gives {65,66,0} and size 2.
        out << "0};\nconstexpr size_t s" << i << " = " << bytes.size() << ";\n";
    }
    out << "const Engine::EmbeddedAsset kTable[] = {\n";
    for (size_t i = 0; i < entries.size(); ++i) {
        std::string name;
        for (char c : entries[i].first)
            name += (c == '"' || c == '\\') ? std::string("\\") + c : std::string(1, c);
        out << "  {\"" << name << "\", a" << i << ", s" << i << "},\n";
    }
    // An array needs at least one element. The span below is given entries.size(), here 0, so this
    // row stays out of the table.
    if (entries.empty())
        out << "  {\"\", nullptr, 0},\n";
    out << "};\n}  // namespace\n\nnamespace GW {\nvoid InstallBuiltinAssets() {\n"
        << "    Engine::Assets::SetTable(std::span<const Engine::EmbeddedAsset>(kTable, "
        << entries.size() << "));\n}\n}  // namespace GW\n";
    // A build stopped half-way must not leave half a source file that looks up to date.
    if (auto written = Base::WriteFileAtomically(argv[2], out.str()); !written) {
        std::cerr << "gw_embed: " << written.Error().Text() << "\n";
        return 1;
    }
    return 0;
}
