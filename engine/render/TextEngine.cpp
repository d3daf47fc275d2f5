/*
 * Turns UTF-8 text into white textures through SDL_ttf and remembers opened fonts, glyph coverage
 * and finished runs in one static State, reached through S(). A caller first gets a Face from
 * Open, then passes it to Measure or Render, which set the script on the font before shaping.
 * Faces stay open until State is destroyed, so their addresses can serve as cache keys. Nothing
 * here locks, so calls must not overlap across threads.
 */
#include "engine/render/TextEngine.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <unordered_map>

#include "engine/Log.h"

namespace Engine {

// Open also stores a Face whose Font is null, as the record of a failed open, but never hands that
// one out.
struct TextEngine::Face {
    TTF_Font* Font = nullptr;
    const char* Script = nullptr;  // the script last set on the font
};

namespace {

// Past this many cached runs, or this many bytes of their pictures, runs that no label holds any
// more are dropped. The bytes count too: a long text scrolled from end to end lets go of each
// line's picture, and thousands of lines would otherwise stay cached at 50 KB each.
constexpr size_t RUN_CACHE_SOFT_LIMIT = 4096;
constexpr size_t RUN_CACHE_SOFT_BYTES = size_t(8) << 20;

// Estimates four bytes per pixel: a 400 by 30 run counts as 48,000. Widening before multiplying
// keeps the product out of int range limits.
size_t PictureBytes(const Texture& texture) {
    return static_cast<size_t>(texture.Width()) * static_cast<size_t>(texture.Height()) * 4;
}

struct State {
    bool Ready = false;
    std::map<std::tuple<std::string, int, int, int>, std::unique_ptr<TextEngine::Face>> Faces;
    std::map<std::pair<std::string, int>, std::unordered_map<char32_t, bool>> Coverage;
    std::unordered_map<std::string, TexturePtr> Runs;
    // Running sum of PictureBytes over Runs; it must change whenever an entry is added or dropped.
    size_t RunBytes = 0;
    // The next drop happens past these; they grow when what labels hold is above the limits, so
    // a frame does not sweep the cache for every new run.
    size_t DropAtCount = RUN_CACHE_SOFT_LIMIT, DropAtBytes = RUN_CACHE_SOFT_BYTES;
    std::set<std::string> Reported;

    // Fonts must be closed while SDL_ttf is still running, so TTF_Quit comes last, and only if the
    // start succeeded.
    ~State() {
        Runs.clear();
        for (auto& [_, f] : Faces)
            if (f->Font)
                TTF_CloseFont(f->Font);
        Faces.clear();
        if (Ready)
            TTF_Quit();
    }
};

State& S() {
    static State s;
    // A failed start leaves Ready false, so the next call tries again.
    if (!s.Ready) {
        if (TTF_Init() != 0) {
            Log::Error(std::string("TextEngine: cannot start SDL_ttf: ") + TTF_GetError());
        } else {
            s.Ready = true;
        }
    }
    return s;
}

void SetScript(TextEngine::Face* face, const char* script) {
    const char* want = script ? script : "Zyyy";
    // Compares addresses, not text. An equal tag at another address merely sets the script again,
    // but the characters behind a given pointer must not change.
    if (face->Script == want)
        return;
    TTF_SetFontScriptName(face->Font, want);
    face->Script = want;
}

}  // namespace

TextEngine::Face* TextEngine::Open(const std::string& file, int faceIndex, int pixelSize,
                                   int syntheticStyle) {
    State& s = S();
    if (!s.Ready || pixelSize <= 0)
        return nullptr;
    auto key = std::make_tuple(file, faceIndex, pixelSize, syntheticStyle);
    auto it = s.Faces.find(key);
    // A remembered failure returns null here without touching the file again.
    if (it != s.Faces.end())
        return it->second->Font ? it->second.get() : nullptr;
    auto face = std::make_unique<Face>();
    face->Font = TTF_OpenFontIndex(file.c_str(), pixelSize, faceIndex);
    if (!face->Font) {
        if (s.Reported.insert(file).second)
            Log::Error("TextEngine: cannot open font '" + file + "' face " +
                       std::to_string(faceIndex) + ": " + TTF_GetError() +
                       " (install the font package or pick another font)");
    } else {
        int style = TTF_STYLE_NORMAL;
        if (syntheticStyle & STYLE_BOLD)
            style |= TTF_STYLE_BOLD;
        if (syntheticStyle & STYLE_ITALIC)
            style |= TTF_STYLE_ITALIC;
        // Style is set on the font itself, which is why it is part of the key: regular and bold
        // need separate faces.
        TTF_SetFontStyle(face->Font, style);
        TTF_SetFontHinting(face->Font, TTF_HINTING_LIGHT);
    }
    // Taken before the move below; moving the unique_ptr leaves the Face at the same address.
    Face* raw = face->Font ? face.get() : nullptr;
    s.Faces.emplace(std::move(key), std::move(face));
    return raw;
}

bool TextEngine::HasGlyph(const std::string& file, int faceIndex, char32_t cp) {
    auto& cover = S().Coverage[{file, faceIndex}];
    if (auto it = cover.find(cp); it != cover.end())
        return it->second;
    // Coverage does not depend on size, so one face at 16 pixels answers for all sizes.
    Face* face = Open(file, faceIndex, 16, STYLE_NONE);
    bool has = face && TTF_GlyphIsProvided32(face->Font, cp) != 0;
    cover.emplace(cp, has);
    return has;
}

TextEngine::Metrics TextEngine::GetMetrics(Face* face) {
    if (!face)
        return {};
    // SDL_ttf gives the descent as a negative number, so -5 becomes 5.
    return {TTF_FontAscent(face->Font), -TTF_FontDescent(face->Font), TTF_FontLineSkip(face->Font)};
}

int TextEngine::Measure(Face* face, std::string_view utf8, const char* script) {
    if (!face || utf8.empty())
        return 0;
    SetScript(face, script);
    // A string_view need not end in a null character, which the C call requires.
    std::string text(utf8);
    int w = 0, h = 0;
    if (TTF_SizeUTF8(face->Font, text.c_str(), &w, &h) != 0)
        return 0;
    return w;
}

TexturePtr TextEngine::Render(Renderer& renderer, Face* face, std::string_view utf8,
                              const char* script) {
    if (!face || utf8.empty())
        return nullptr;
    State& s = S();
    // The text goes last, so a '|' inside it cannot be mistaken for a separator. The renderer id
    // keeps textures of different renderers apart.
    std::string key = std::to_string(renderer.Id()) + '|' +
                      std::to_string(reinterpret_cast<uintptr_t>(face)) + '|' +
                      (script ? script : "") + '|';
    key.append(utf8);
    if (auto it = s.Runs.find(key); it != s.Runs.end())
        return it->second;
    SetScript(face, script);
    std::string text(utf8);
    SDL_Surface* surface =
        TTF_RenderUTF8_Blended(face->Font, text.c_str(), SDL_Color{255, 255, 255, 255});
    if (!surface)
        return nullptr;
    TexturePtr texture = renderer.CreateTextureFromSurface(surface);
    SDL_FreeSurface(surface);
    if (!texture)
        return nullptr;
    if (s.Runs.size() >= s.DropAtCount || s.RunBytes >= s.DropAtBytes) {
        // A use count of 1 means only the cache still holds the texture. The new one is not in the
        // map yet, so it cannot be swept.
        std::erase_if(s.Runs, [](auto& e) { return e.second.use_count() == 1; });
        s.RunBytes = 0;
        for (const auto& [_, run] : s.Runs)
            s.RunBytes += PictureBytes(*run);
        // With 3,000 runs left the next sweep waits for 6,000; with 1,000 left the limit falls
        // back to 4,096.
        s.DropAtCount = std::max(RUN_CACHE_SOFT_LIMIT, 2 * s.Runs.size());
        s.DropAtBytes = std::max(RUN_CACHE_SOFT_BYTES, 2 * s.RunBytes);
    }
    s.RunBytes += PictureBytes(*texture);
    s.Runs.emplace(std::move(key), texture);
    return texture;
}

}  // namespace Engine
