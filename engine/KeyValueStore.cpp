/*
 * Holds string settings in a map and mirrors them to a JSON file. Lookups are answered from
 * memory; the file is read only in Reload, which the constructor also runs. A change updates the
 * map first, then Save rewrites the whole file from it.
 */
#include "engine/KeyValueStore.h"

#include <nlohmann/json.hpp>

#include "base/Files.h"
#include "engine/DataFile.h"
#include "engine/Log.h"

namespace Engine {

KeyValueStore::KeyValueStore(std::filesystem::path file) : m_file(std::move(file)) {
    Reload();
}

void KeyValueStore::Reload() {
    // With an empty path this drops the values for good.
    m_values.clear();
    if (m_file.empty())
        return;
    auto read = ReadDataJson(m_file);
    if (read.Status == DataFileStatus::Missing)
        return;  // Nothing stored yet.
    if (read.Status == DataFileStatus::Damaged || !read.Doc.is_object()) {
        SetDamagedFileAside(m_file, "Stored settings",
                            read.Problem.empty() ? "not a JSON object" : read.Problem);
        return;
    }
    // Non-string values are skipped: {"a": "1", "b": 2} loads only a, and the next Save drops b
    // from the file.
    for (auto& [k, v] : read.Doc.items())
        if (v.is_string())
            m_values[k] = v.get<std::string>();
}

bool KeyValueStore::HasKey(const std::string& key) const {
    return m_values.count(key) != 0;
}

std::string KeyValueStore::GetString(const std::string& key,
                                     const std::string& defaultValue) const {
    auto it = m_values.find(key);
    return it == m_values.end() ? defaultValue : it->second;
}

bool KeyValueStore::SetString(const std::string& key, const std::string& value) {
    // The new value stays in memory even when Save fails.
    m_values[key] = value;
    return Save();
}

bool KeyValueStore::DeleteKey(const std::string& key) {
    // An absent key changes nothing, so the file is not rewritten.
    if (m_values.erase(key) == 0)
        return true;
    return Save();
}

bool KeyValueStore::Save() const {
    if (m_file.empty())
        return true;
    nlohmann::json doc = nlohmann::json::object();
    for (auto& [k, v] : m_values)
        doc[k] = v;
    // A value with invalid UTF-8 is stored with U+FFFD instead of failing the whole file.
    auto written = Base::WriteFileAtomically(
        m_file, doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace));
    if (!written) {
        Log::Error("Cannot store settings: " + written.Error().Text());
        return false;
    }
    return true;
}

}  // namespace Engine
