#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/render/Geometry.h"
#include "engine/ui/Sprite.h"

namespace Engine {

// One piece of parsed rich text: plain text in one style, an inline sprite, or a line break.
struct RichTextSpan {
    enum class Kind { Text, Sprite, LineBreak };
    Kind Type = Kind::Text;
    std::string Text;  // UTF-8, Kind::Text only
    int Style = 0;     // TextEngine::StyleBits
    bool HasColor = false;
    Engine::Color Color{};
    Sprite Picture;  // Kind::Sprite only

    friend bool operator==(const RichTextSpan&, const RichTextSpan&) = default;
};

// The markup labels understand: <b>, <i>, <color=#rrggbb> or #rrggbbaa (and their closing tags),
// <sprite="Set" name="Name">, <br> and "\n". Anything else in angle brackets is shown as written.
class RichText {
public:
    static std::vector<RichTextSpan> Parse(std::string_view text);
    // The text without markup; a sprite becomes U+FFFC.
    static std::string PlainText(std::string_view text);
};

}  // namespace Engine
