/*
 * Keeps findings in the order they are reported and derives both counts and the printed text from
 * that one list, so there is no separate counter to keep in step.
 */
#include "tools/gwpack/Diagnostics.h"

#include <algorithm>

namespace GW::GwPack {

void Diagnostics::Error(const std::filesystem::path& file, int line, std::string message) {
    m_items.push_back({file.string(), line, Severity::Error, std::move(message)});
}

void Diagnostics::Warning(const std::filesystem::path& file, int line, std::string message) {
    m_items.push_back({file.string(), line, Severity::Warning, std::move(message)});
}

int Diagnostics::ErrorCount() const {
    return static_cast<int>(std::count_if(m_items.begin(), m_items.end(), [](const Diagnostic& d) {
        return d.Level == Severity::Error;
    }));
}

// With two severities, whatever is not an error is a warning; a third one would be counted here
// too.
int Diagnostics::WarningCount() const {
    return static_cast<int>(m_items.size()) - ErrorCount();
}

void Diagnostics::Print(std::ostream& out) const {
    for (const auto& d : m_items) {
        out << d.File;
        if (d.Line > 0)
            out << ':' << d.Line;
        out << (d.Level == Severity::Error ? ": error: " : ": warning: ") << d.Message << '\n';
    }
}

}  // namespace GW::GwPack
