#pragma once

#include <string>
#include <string_view>

#include "engine/render/Renderer.h"

namespace Engine {

// Font files opened through SDL_ttf (with HarfBuzz shaping), with the caches that make an unchanged
// text free: opened faces per file, face, pixel size and style; glyph coverage per face; and
// rendered runs per face and text.
class TextEngine {
public:
    struct Face;  // one font face opened at one pixel size and style

    enum StyleBits { STYLE_NONE = 0, STYLE_BOLD = 1, STYLE_ITALIC = 2 };

    struct Metrics {
        int Ascent = 0;   // pixels above the baseline
        int Descent = 0;  // pixels below the baseline (positive)
        int LineSkip = 0;
    };

    // Opens (or finds) a face; `syntheticStyle` makes bold or italic from a regular file.
    // Null when the file cannot be opened; the error is logged once per file.
    static Face* Open(const std::string& file, int faceIndex, int pixelSize, int syntheticStyle);
    // Whether the face provides a glyph for the code point (not its missing-glyph box).
    static bool HasGlyph(const std::string& file, int faceIndex, char32_t codePoint);
    static Metrics GetMetrics(Face* face);
    // Width in pixels of a shaped run; `script` is an ISO 15924 tag such as "Thai", or null.
    static int Measure(Face* face, std::string_view utf8, const char* script);
    // The run drawn in white (tinted when drawn), shared by every label showing the same run.
    static TexturePtr Render(Renderer& renderer, Face* face, std::string_view utf8,
                             const char* script);
};

}  // namespace Engine
