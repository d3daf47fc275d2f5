/*
 * Holds one shared table of fonts by name, filled with the system fonts at first use and extended
 * by Register. Language lookup only picks a name and goes through the same table, so a font
 * registered under a built-in name is found there too. The fonts live as long as the process,
 * while their fallback lists are tied to the current runtime by a lease object whose destructor
 * empties them.
 */
#include "engine/ui/FontRegistry.h"

#include "engine/Runtime.h"

#include <map>

namespace Engine {

namespace {

const std::string DEJAVU = "/usr/share/fonts/truetype/dejavu/";
const std::string NOTO = "/usr/share/fonts/opentype/noto/";
const std::string TLWG = "/usr/share/fonts/truetype/tlwg/";

// Face order inside the Noto CJK collections.
const char* const CJK_FACES[] = {"JP", "KR", "SC", "TC", "HK"};

std::map<std::string, FontPtr, std::less<>> MakeBuiltins() {
    std::map<std::string, FontPtr, std::less<>> fonts;
    auto add = [&](std::string name, std::string file, int face, std::string bold,
                   std::string italic, std::string boldItalic) {
        auto f = std::make_shared<Font>(name, std::move(file), face);
        f->SetStyleFiles(std::move(bold), std::move(italic), std::move(boldItalic));
        fonts.emplace(std::move(name), std::move(f));
    };
    add("DejaVuSans", DEJAVU + "DejaVuSans.ttf", 0, DEJAVU + "DejaVuSans-Bold.ttf",
        DEJAVU + "DejaVuSans-Oblique.ttf", DEJAVU + "DejaVuSans-BoldOblique.ttf");
    add("DejaVuSerif", DEJAVU + "DejaVuSerif.ttf", 0, DEJAVU + "DejaVuSerif-Bold.ttf",
        DEJAVU + "DejaVuSerif-Italic.ttf", DEJAVU + "DejaVuSerif-BoldItalic.ttf");
    // The loop index serves both as the position in CJK_FACES and as the face index in the
    // collection, so the two orders must agree. The same index is used for the bold file. The
    // empty italic paths leave those styles to be made from the upright files.
    for (int i = 0; i < 5; ++i) {
        add(std::string("NotoSansCJK-") + CJK_FACES[i], NOTO + "NotoSansCJK-Regular.ttc", i,
            NOTO + "NotoSansCJK-Bold.ttc", "", "");
        add(std::string("NotoSerifCJK-") + CJK_FACES[i], NOTO + "NotoSerifCJK-Regular.ttc", i,
            NOTO + "NotoSerifCJK-Bold.ttc", "", "");
    }
    add("Loma", TLWG + "Loma.ttf", 0, TLWG + "Loma-Bold.ttf", TLWG + "Loma-Oblique.ttf",
        TLWG + "Loma-BoldOblique.ttf");
    add("Garuda", TLWG + "Garuda.ttf", 0, TLWG + "Garuda-Bold.ttf", TLWG + "Garuda-Oblique.ttf",
        TLWG + "Garuda-BoldOblique.ttf");
    return fonts;
}

// Built during the first call; later calls share the same table, so registrations stay visible.
std::map<std::string, FontPtr, std::less<>>& Fonts() {
    static auto fonts = MakeBuiltins();
    return fonts;
}

}  // namespace

FontPtr FontRegistry::Get(std::string_view name) {
    auto& fonts = Fonts();
    auto it = fonts.find(name);
    return it == fonts.end() ? nullptr : it->second;
}

// Looked up once and kept: registering another font under this name later doesn't change the
// default.
FontPtr FontRegistry::Default() {
    static FontPtr d = Get("DejaVuSans");
    return d;
}

// Replaces an entry of the same name; whoever already holds the old font keeps it alive through
// the shared pointer.
void FontRegistry::Register(FontPtr font) {
    if (font)
        Fonts()[font->Name()] = std::move(font);
}

std::vector<std::string> FontRegistry::Names() {
    std::vector<std::string> names;
    for (auto& [n, _] : Fonts())
        names.push_back(n);
    return names;
}

FontPtr FontRegistry::ForLanguage(std::string_view lang) {
    // Prefixes accept regional forms, so "ja_JP" is found like "ja".
    auto starts = [&](std::string_view p) { return lang.starts_with(p); };
    if (starts("ja"))
        return Get("NotoSansCJK-JP");
    if (starts("ko"))
        return Get("NotoSansCJK-KR");
    // The exact Hong Kong and traditional codes must be tested before the "zh" prefix, which would
    // match them as well and give the simplified face.
    if (lang == "zh_HK" || lang == "zh-HK")
        return Get("NotoSansCJK-HK");
    if (lang == "zh_TW" || lang == "zh-TW" || lang == "zh_Hant" || lang == "zh-Hant")
        return Get("NotoSansCJK-TC");
    if (starts("zh"))
        return Get("NotoSansCJK-SC");
    if (starts("th"))
        return Get("Loma");
    return nullptr;
}

namespace {
// Fallback lists are set up by a world's font table; the fonts outlive the world, so its end
// takes the lists along and the next world starts from bare fonts.
struct FallbackLease {
    ~FallbackLease() { FontRegistry::ResetFallbacks(); }
};
}  // namespace

// Called before a list is changed. Without a current runtime nothing is tied, and the list stays
// until it is cleared or replaced.
void FontRegistry::LeaseFallbacksToRuntime() {
    if (auto* runtime = Runtime::Current()) {
        runtime->Get<FallbackLease>();
        // Labels shape their text anew with the changed chain.
        runtime->MarkLayoutChanged();
    }
}

// Fonts whose list is already empty keep their revision, so resetting bare fonts doesn't make
// labels look again.
void FontRegistry::ResetFallbacks() {
    for (auto& [_, f] : Fonts())
        f->ClearFallbacks();
}

}  // namespace Engine
