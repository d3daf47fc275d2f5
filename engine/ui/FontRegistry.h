#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/ui/Font.h"

namespace Engine {

// Fonts by name: the system fonts the app ships with on Debian (DejaVu for Latin, Greek and
// Cyrillic; Noto Sans CJK, one font per language face; Thai from TLWG), plus any registered.
class FontRegistry {
public:
    // "DejaVuSans" (the default), "DejaVuSerif", "NotoSansCJK-JP", "-KR", "-SC", "-TC", "-HK",
    // "NotoSerifCJK-JP", ..., "Loma", "Garuda". Null for an unknown name.
    static FontPtr Get(std::string_view name);
    static FontPtr Default();
    static void Register(FontPtr font);
    static std::vector<std::string> Names();
    // The font that covers a language's own script ("ja", "ko", "zh_CN", "zh_TW", "th", ...),
    // or null when the default font covers it.
    static FontPtr ForLanguage(std::string_view languageCode);
    // Empties every fallback list (between test runtimes).
    static void ResetFallbacks();
    // Ties the fallback lists set from now on to the current runtime: they are reset when it ends.
    static void LeaseFallbacksToRuntime();
};

}  // namespace Engine
