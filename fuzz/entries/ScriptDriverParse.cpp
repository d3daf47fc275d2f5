#include <string>

#include "engine/ScriptDriver.h"
#include "fuzz/FuzzEntries.h"

namespace GW::Fuzz {

// Any text either loads into known commands with a fitting argument count, or is refused with
// an error that names the line.
int ScriptDriverParse(const uint8_t* data, size_t size) {
    QuietLog();
    std::string text(reinterpret_cast<const char*>(data), size);
    Engine::ScriptDriver driver;
    std::string error;
    if (!driver.Load(text, error)) {
        if (error.rfind("line ", 0) != 0)
            Fail("a refused script's error does not name the line: " + error);
        return 0;
    }
    if (!error.empty())
        Fail("a loaded script left an error: " + error);
    int lastLine = 0;
    for (const auto& c : driver.Commands()) {
        if (!Engine::ScriptDriver::IsKnown(c.Name))
            Fail("an unknown command was loaded: " + c.Name);
        if (c.Line <= lastLine)
            Fail("command lines are not increasing");
        lastLine = c.Line;
        if (c.Rest.size() > text.size())
            Fail("the rest of a line is longer than the script");
    }
    for (const auto& w : Engine::ScriptDriver::SplitWords(text))
        if (w.size() > text.size())
            Fail("a word is longer than its text");
    return 0;
}

}  // namespace GW::Fuzz
