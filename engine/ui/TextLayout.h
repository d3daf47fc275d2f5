#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/render/Geometry.h"
#include "engine/render/TextEngine.h"
#include "engine/ui/Font.h"
#include "engine/ui/RichText.h"

namespace Engine {

// One byte each: every label stores them.
enum class HorizontalAlignment : uint8_t { Left, Center, Right };
enum class VerticalAlignment : uint8_t { Top, Middle, Bottom };
enum class TextWrapping : uint8_t { Wrap, NoWrap };

struct TextLayoutSettings {
    const Font* Primary = nullptr;
    int PixelSize = 16;
    float BoxWidth = 0, BoxHeight = 0;  // pixels
    HorizontalAlignment Horizontal = HorizontalAlignment::Left;
    VerticalAlignment Vertical = VerticalAlignment::Top;
    TextWrapping Wrapping = TextWrapping::Wrap;
    float LineSpacing = 1;  // multiple of the automatic line height
};

// Rich text laid out in a box: runs of one face, style, colour and script per line, and inline
// sprites, each with its pixel rectangle (y down, from the box's top-left corner).
struct TextLayout {
    struct Item {
        bool IsSprite = false;
        TextEngine::Face* Face = nullptr;
        std::string Text;  // UTF-8 of a run
        const char* Script = nullptr;
        Sprite Picture;
        bool HasColor = false;
        Engine::Color Color{};
        RectF Box;  // pixels
    };
    std::vector<Item> Items;
    int Lines = 0;
    // Characters that no font of the chain provides (drawn as missing-glyph boxes).
    int MissingGlyphs = 0;
    float Width = 0, Height = 0;  // of the laid-out text, pixels

    static TextLayout Build(const std::vector<RichTextSpan>& spans,
                            const TextLayoutSettings& settings);
};

}  // namespace Engine
