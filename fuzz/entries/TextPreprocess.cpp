#include <string>

#include "fuzz/FuzzEntries.h"
#include "ui/TextPreprocessor.h"

namespace GW::Fuzz {

// Story texts with tags: every text comes back (a hang shows as a fuzzer time-out); a text
// without "[[" is unchanged; each replacement uses up one "]]" of the input and adds less than
// 40 bytes, so the output stays within that bound.
int TextPreprocess(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string out = TextPreprocessor::Preprocess(text);
    if (text.find("[[") == std::string::npos && out != text)
        Fail("a text without tags changed");
    size_t closers = 0;
    for (size_t at = text.find("]]"); at != std::string::npos; at = text.find("]]", at + 1))
        ++closers;
    if (out.size() > text.size() + 40 * closers)
        Fail("the output grew more than its tags allow");
    return 0;
}

}  // namespace GW::Fuzz
