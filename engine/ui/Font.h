#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/TextEngine.h"

namespace Engine {

// A typeface: a font file (and face index, for collections such as Noto CJK), optional files for
// its bold and italic styles, and an ordered list of fallback fonts consulted, per character, for
// characters this font lacks. The list belongs to the font, so a change reaches every label that
// uses it; labels notice the change in their next draw.
class Font {
public:
    Font(std::string name, std::string file, int faceIndex = 0);

    const std::string& Name() const { return m_name; }
    const std::string& File() const { return m_file; }
    // Files for the styles; a missing one is made from the regular file.
    void SetStyleFiles(std::string bold, std::string italic, std::string boldItalic);

    const std::vector<std::shared_ptr<Font>>& Fallbacks() const { return m_fallbacks; }
    void ClearFallbacks();
    void AddFallback(std::shared_ptr<Font> font);
    void SetFallbacks(std::vector<std::shared_ptr<Font>> fonts);

    bool HasGlyph(char32_t codePoint) const;
    // The face for a style bit set (TextEngine::StyleBits) at a pixel size; null if unusable.
    TextEngine::Face* FaceFor(int pixelSize, int style) const;

    // Bumped by any fallback change of any font; labels compare it before looking closer.
    static uint64_t GlobalRevision();
    // Changes with this font's fallbacks and theirs.
    uint64_t ChainRevision() const;

private:
    uint64_t ChainRevision(int depth) const;

    std::string m_name;
    std::string m_file;
    int m_faceIndex = 0;
    std::string m_styleFiles[4];  // indexed by style bits; [0] is the regular file
    std::vector<std::shared_ptr<Font>> m_fallbacks;
    uint64_t m_revision = 1;
};

using FontPtr = std::shared_ptr<Font>;

}  // namespace Engine
