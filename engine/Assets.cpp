/*
 * Looks assets up by name in two layers: first a process-wide map of overrides, then a table
 * scanned in order. SetTable keeps only a view, so the array behind it must outlive every lookup.
 * Find hands out views into whichever layer matched, while LoadBytes and LoadText copy what it
 * found.
 */
#include "engine/Assets.h"

#include <map>

namespace Engine {

namespace {
std::span<const EmbeddedAsset> g_table;
std::map<std::string, std::vector<uint8_t>, std::less<>>& Overrides() {
    static std::map<std::string, std::vector<uint8_t>, std::less<>> o;
    return o;
}
}  // namespace

void Assets::SetTable(std::span<const EmbeddedAsset> table) {
    g_table = table;
}

// A span into an override dangles once that name is set again or the overrides are cleared.
std::optional<std::span<const uint8_t>> Assets::Find(std::string_view name) {
    auto& o = Overrides();
    if (auto it = o.find(name); it != o.end())
        return std::span<const uint8_t>(it->second.data(), it->second.size());
    for (auto& a : g_table)
        if (name == a.Name)
            return std::span<const uint8_t>(a.Data, a.Size);
    return std::nullopt;
}

std::optional<std::vector<uint8_t>> Assets::LoadBytes(std::string_view name) {
    auto found = Find(name);
    if (!found)
        return std::nullopt;
    return std::vector<uint8_t>(found->begin(), found->end());
}

std::optional<std::string> Assets::LoadText(std::string_view name) {
    auto found = Find(name);
    if (!found)
        return std::nullopt;
    return std::string(reinterpret_cast<const char*>(found->data()), found->size());
}

std::vector<std::string> Assets::List(std::string_view prefix) {
    std::vector<std::string> names;
    for (auto& [n, _] : Overrides())
        if (n.starts_with(prefix))
            names.push_back(n);
    for (auto& a : g_table) {
        std::string_view n = a.Name;
        // A name in both layers is listed once, from the overrides, which come first and sorted;
        // the rest follow in table order.
        if (n.starts_with(prefix) && !Overrides().count(n))
            names.emplace_back(n);
    }
    return names;
}

void Assets::SetOverride(std::string name, std::vector<uint8_t> bytes) {
    Overrides()[std::move(name)] = std::move(bytes);
}
void Assets::ClearOverrides() {
    Overrides().clear();
}

}  // namespace Engine
