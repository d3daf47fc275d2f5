#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace Engine {

// Text settings kept across launches: one JSON object in a file of the data folder. Every write
// goes to a temporary file that is renamed over the old one, so a crash never leaves half a file.
class KeyValueStore {
public:
    // An empty path keeps the values in memory only (tests, tools).
    explicit KeyValueStore(std::filesystem::path file = {});

    bool HasKey(const std::string& key) const;
    std::string GetString(const std::string& key, const std::string& defaultValue = "") const;
    // Stores and writes through at once; returns false (and logs) when the file could not be
    // written.
    bool SetString(const std::string& key, const std::string& value);
    bool DeleteKey(const std::string& key);
    const std::filesystem::path& File() const { return m_file; }

    // Reads the file again; a damaged file reads as empty and is logged.
    void Reload();

private:
    bool Save() const;

    std::filesystem::path m_file;
    std::map<std::string, std::string> m_values;
};

}  // namespace Engine
