// Writes a C++ file holding the built-in assets listed in a manifest ("name<TAB>path" per line).
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

// Each asset becomes a byte array aN and a length sN, and then a table row pairs its name with
// both. The whole text is gathered in memory first, so an unreadable asset returns 1 before
// OUT.cpp is opened. A manifest line without a tab is skipped.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: gw_embed MANIFEST OUT.cpp\n";
        return 2;
    }
    std::ifstream manifest(argv[1]);
    std::vector<std::pair<std::string, std::string>> entries;
    for (std::string line; std::getline(manifest, line);) {
        auto tab = line.find('\t');
        if (tab != std::string::npos)
            entries.emplace_back(line.substr(0, tab), line.substr(tab + 1));
    }
    std::ostringstream out;
    out << "#include \"engine/Assets.h\"\n\nnamespace {\n";
    for (size_t i = 0; i < entries.size(); ++i) {
        std::ifstream in(entries[i].second, std::ios::binary);
        if (!in) {
            std::cerr << "gw_embed: cannot read " << entries[i].second << "\n";
            return 1;
        }
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        out << "alignas(8) const unsigned char a" << i << "[] = {";
        for (size_t j = 0; j < bytes.size(); ++j) {
            if (j % 24 == 0)
                out << "\n";
            // The inner cast keeps byte 0xFF from coming out as -1 where char is signed; the outer
            // one prints a number, not a character.
            out << static_cast<unsigned>(static_cast<unsigned char>(bytes[j])) << ",";
        }
        // The extra 0 gives an empty file a valid array; sN leaves it out, so 3 bytes make 4
        // elements and a length of 3.
        out << "0};\nconstexpr size_t s" << i << " = " << bytes.size() << ";\n";
    }
    out << "const Engine::EmbeddedAsset kTable[] = {\n";
    for (size_t i = 0; i < entries.size(); ++i) {
        std::string name;
        for (char c : entries[i].first)
            name += (c == '"' || c == '\\') ? std::string("\\") + c : std::string(1, c);
        out << "  {\"" << name << "\", a" << i << ", s" << i << "},\n";
    }
    // C++ has no empty arrays, so a filler row stands in; the span still gets length 0.
    if (entries.empty())
        out << "  {\"\", nullptr, 0},\n";
    out << "};\n}  // namespace\n\nnamespace GW {\nvoid InstallBuiltinAssets() {\n"
        << "    Engine::Assets::SetTable(std::span<const Engine::EmbeddedAsset>(kTable, "
        << entries.size() << "));\n}\n}  // namespace GW\n";
    std::ofstream(argv[2], std::ios::binary) << out.str();
    return 0;
}
