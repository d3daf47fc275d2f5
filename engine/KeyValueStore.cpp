/*
 * Keeps string settings in a map and mirrors them to a JSON file. Reads are answered from the map
 * alone; a change goes into the map first and then through Save, which writes the whole map out
 * with WriteFileAtomically. When that write fails, the new state stays in memory and the next
 * successful save stores it.
 */
#include "engine/KeyValueStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/Log.h"

namespace Engine {

bool WriteFileAtomically(const std::filesystem::path& path, const std::string& bytes, std::string* error) {
    // Reads errno, so it has to run before the close and unlink of the cleanup, which may
    // overwrite it.
    auto fail = [&](const std::string& what) {
        if (error)
            *error = what + " '" + path.string() + "': " + std::strerror(errno);
        return false;
    };
    std::error_code ec;
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path(), ec);
    // Placed beside the target because a rename replaces a file in one step only within one file
    // system. mkstemp fills in the X characters in place.
    std::string tmp = path.string() + ".tmp-XXXXXX";
    int fd = mkstemp(tmp.data());
    if (fd < 0)
        return fail("Cannot create a temporary file for");
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            bool r = fail("Cannot write");
            ::close(fd);
            ::unlink(tmp.c_str());
            return r;
        }
        // write may take less than it was given: with 10 bytes left and n = 4, the next round
        // starts 4 bytes on with 6 left.
        p += n;
        left -= static_cast<size_t>(n);
    }
    // mkstemp makes the file accessible to its owner only; this lets others read it.
    fchmod(fd, 0644);
    // The bytes must be on disk before the rename, or a crash could leave the final name on
    // incomplete data.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        bool r = fail("Cannot flush");
        ::unlink(tmp.c_str());
        return r;
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        bool r = fail("Cannot replace");
        ::unlink(tmp.c_str());
        return r;
    }
    return true;
}

KeyValueStore::KeyValueStore(std::filesystem::path file) : m_file(std::move(file)) { Reload(); }

void KeyValueStore::Reload() {
    m_values.clear();
    if (m_file.empty())
        return;
    std::ifstream in(m_file, std::ios::binary);
    if (!in)
        return;  // Nothing stored yet.
    std::stringstream ss;
    ss << in.rdbuf();
    // With exceptions turned off, a syntax error or an empty file gives a discarded value, which
    // the next check catches.
    auto doc = nlohmann::json::parse(ss.str(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        Log::Error("Stored settings '" + m_file.string() + "' are damaged; starting with none");
        return;
    }
    // Values that are not strings are skipped, so the next Save drops them from the file.
    for (auto& [k, v] : doc.items())
        if (v.is_string())
            m_values[k] = v.get<std::string>();
}

bool KeyValueStore::HasKey(const std::string& key) const { return m_values.count(key) != 0; }

std::string KeyValueStore::GetString(const std::string& key, const std::string& defaultValue) const {
    auto it = m_values.find(key);
    return it == m_values.end() ? defaultValue : it->second;
}

bool KeyValueStore::SetString(const std::string& key, const std::string& value) {
    m_values[key] = value;
    return Save();
}

bool KeyValueStore::DeleteKey(const std::string& key) {
    // An absent key leaves the map unchanged, so there is nothing to write and the call counts as
    // a success.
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
    std::string error;
    // A value with invalid UTF-8 is stored with U+FFFD instead of failing the whole file.
    if (!WriteFileAtomically(
            m_file, doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace), &error)) {
        Log::Error("Cannot store settings: " + error);
        return false;
    }
    return true;
}

}  // namespace Engine
