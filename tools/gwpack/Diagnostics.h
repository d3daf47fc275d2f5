#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace GW::GwPack {

enum class Severity { Warning, Error };

struct Diagnostic {
    std::string File;
    int Line = 0;  // 1-based; 0 when the finding is about the file as a whole
    Severity Level = Severity::Error;
    std::string Message;
};

// The findings of one pass over the sources, printed as "file:line: error: message" so editors
// and CI logs can jump to them.
class Diagnostics {
public:
    void Error(const std::filesystem::path& file, int line, std::string message);
    void Warning(const std::filesystem::path& file, int line, std::string message);

    int ErrorCount() const;
    int WarningCount() const;
    bool HasErrors() const { return ErrorCount() > 0; }
    void Print(std::ostream& out) const;

private:
    std::vector<Diagnostic> m_items;
};

}  // namespace GW::GwPack
