#include <string>

#include "engine/ui/RichText.h"
#include "fuzz/FuzzEntries.h"

namespace GW::Fuzz {

// Label markup: any text parses; a text without markup comes back as it was (carriage returns
// are dropped by design).
int RichTextParse(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto spans = Engine::RichText::Parse(text);
    std::string plain = Engine::RichText::PlainText(text);
    size_t textBytes = 0;
    for (const auto& s : spans)
        if (s.Type == Engine::RichTextSpan::Kind::Text)
            textBytes += s.Text.size();
    if (textBytes > text.size())
        Fail("the spans hold more text than the markup");
    if (text.find_first_of("<\r") == std::string_view::npos && plain != text)
        Fail("a text without markup changed");
    return 0;
}

}  // namespace GW::Fuzz
