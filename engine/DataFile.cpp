/*
 * Reads a data file into text with a status, checks how deep JSON text nests, and moves a damaged
 * file to another name. A missing file and an unreadable one stay apart: only the second gets a
 * problem text, which a caller can pass on to SetDamagedFileAside for its log line.
 */
#include "engine/DataFile.h"

#include <cerrno>
#include <system_error>

#include "base/Files.h"
#include "engine/Log.h"

namespace Engine {

namespace fs = std::filesystem;

DataFileText ReadDataFile(const fs::path& path, std::size_t maxBytes) {
    DataFileText out;
    auto text = Base::ReadWholeFile(path, maxBytes);
    if (text) {
        out.Status = DataFileStatus::Read;
        out.Text = std::move(text.Value());
        return out;
    }
    const auto& failure = text.Error();
    // The status starts as Missing, so returning the untouched result reports it.
    if (failure.File && failure.File->code() == std::errc::no_such_file_or_directory)
        return out;
    out.Status = DataFileStatus::Damaged;
    if (failure.File && failure.File->code() == std::errc::file_too_large)
        out.Problem = "larger than " + std::to_string(maxBytes) + " bytes";
    else
        out.Problem = failure.Text();
    return out;
}

bool JsonNestsDeeperThan(std::string_view text, int maxDepth) {
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // The character after a backslash is skipped: in "a\"[" the escaped quote does not end
            // the string, so the bracket is not counted.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
            case '"':
                inString = true;
                break;
            case '[':
            case '{':
                // With maxDepth 2, "[[" passes and a third bracket ends the scan at once.
                if (++depth > maxDepth)
                    return true;
                break;
            case ']':
            case '}':
                --depth;
                break;
            default:
                break;
        }
    }
    return false;
}

void SetDamagedFileAside(const fs::path& path, std::string_view what, std::string_view problem) {
    fs::path aside = path;
    aside += ".damaged";
    std::error_code ec;
    // rename() replaces a file but not a folder, and cannot put a folder over a file.
    fs::remove_all(aside, ec);
    // A successful rename clears ec, so the message below depends on the rename alone and not on
    // the removal.
    fs::rename(path, aside, ec);
    std::string line =
        std::string(what) + " '" + path.string() + "' is damaged (" + std::string(problem) + "); ";
    line += ec ? "could not move it aside (" + ec.message() + "); "
               : "kept as '" + aside.string() + "'; ";
    Log::Error(line + "starting with none");
}

}  // namespace Engine
