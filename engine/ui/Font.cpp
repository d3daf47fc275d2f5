/*
 * Finds the font file and style to open for a requested look, and tracks changes to the fallback
 * lists. Each real change raises both the font's own revision and a global one, so a user can
 * compare the cheap global number first and walk the chain only when it has moved.
 */
#include "engine/ui/Font.h"

#include "engine/ui/FontRegistry.h"

#include <filesystem>

namespace Engine {

namespace {
uint64_t g_globalRevision = 1;
// Fallbacks of fallbacks are consulted this deep; guards against cycles in a misconfigured table.
constexpr int MAX_FALLBACK_DEPTH = 4;
}  // namespace

Font::Font(std::string name, std::string file, int faceIndex)
    : m_name(std::move(name)), m_file(std::move(file)), m_faceIndex(faceIndex) {
    m_styleFiles[0] = m_file;
}

void Font::SetStyleFiles(std::string bold, std::string italic, std::string boldItalic) {
    std::error_code ec;
    // A path that doesn't exist becomes empty, which is how FaceFor knows that it must make the
    // style from another file. The error code keeps a failed check from throwing.
    auto usable = [&](std::string& f) {
        if (!f.empty() && !std::filesystem::exists(f, ec))
            f.clear();
        return std::move(f);
    };
    m_styleFiles[TextEngine::STYLE_BOLD] = usable(bold);
    m_styleFiles[TextEngine::STYLE_ITALIC] = usable(italic);
    m_styleFiles[TextEngine::STYLE_BOLD | TextEngine::STYLE_ITALIC] = usable(boldItalic);
}

// Takes no lease, unlike the other two changes: the end of a lease itself comes through here.
void Font::ClearFallbacks() {
    if (m_fallbacks.empty())
        return;
    m_fallbacks.clear();
    ++m_revision, ++g_globalRevision;
}

void Font::AddFallback(std::shared_ptr<Font> font) {
    if (!font || font.get() == this)
        return;
    FontRegistry::LeaseFallbacksToRuntime();
    m_fallbacks.push_back(std::move(font));
    ++m_revision, ++g_globalRevision;
}

void Font::SetFallbacks(std::vector<std::shared_ptr<Font>> fonts) {
    if (fonts == m_fallbacks)
        return;
    FontRegistry::LeaseFallbacksToRuntime();
    std::erase_if(fonts, [this](auto& f) { return !f || f.get() == this; });
    m_fallbacks = std::move(fonts);
    ++m_revision, ++g_globalRevision;
}

bool Font::HasGlyph(char32_t cp) const {
    return TextEngine::HasGlyph(m_file, m_faceIndex, cp);
}

TextEngine::Face* Font::FaceFor(int pixelSize, int style) const {
    // Keeps the index within the four style slots. A style with its own file is opened with no
    // style bits, since that file already has the look and would otherwise be styled twice.
    style &= TextEngine::STYLE_BOLD | TextEngine::STYLE_ITALIC;
    if (!m_styleFiles[style].empty())
        return TextEngine::Open(m_styleFiles[style], m_faceIndex, pixelSize,
                                TextEngine::STYLE_NONE);
    // Bold italic without its own file: a bold file slanted, or the regular file made both.
    if (style == (TextEngine::STYLE_BOLD | TextEngine::STYLE_ITALIC) &&
        !m_styleFiles[TextEngine::STYLE_BOLD].empty())
        return TextEngine::Open(m_styleFiles[TextEngine::STYLE_BOLD], m_faceIndex, pixelSize,
                                TextEngine::STYLE_ITALIC);
    return TextEngine::Open(m_file, m_faceIndex, pixelSize, style);
}

uint64_t Font::GlobalRevision() {
    return g_globalRevision;
}

uint64_t Font::ChainRevision() const {
    return ChainRevision(0);
}

uint64_t Font::ChainRevision(int depth) const {
    uint64_t r = m_revision;
    // Multiplying before each addition makes the order of the fallbacks count, and the address
    // tells apart two fonts with equal revisions.
    if (depth < MAX_FALLBACK_DEPTH)
        for (auto& f : m_fallbacks)
            r = r * 1000003u + f->ChainRevision(depth + 1) + reinterpret_cast<uintptr_t>(f.get());
    return r;
}

}  // namespace Engine
