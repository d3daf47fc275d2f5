// gw_icon SVG OUT_DIR SIZE...: rasterises the app's emblem into OUT_DIR/<SIZE>.png for each size,
// with the same SVG renderer (SDL2_image's nanosvg) that draws it in the app. The build uses it
// for the hicolor theme's PNG icons.
#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/Files.h"

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: gw_icon SVG OUT_DIR SIZE...\n");
        return 2;
    }
    auto read = Base::ReadWholeFile(argv[1]);
    if (!read) {
        std::fprintf(stderr, "gw_icon: cannot read '%s'\n", argv[1]);
        return 1;
    }
    const std::string& svg = read.Value();
    std::filesystem::create_directories(argv[2]);
    for (int i = 3; i < argc; ++i) {
        int size = std::atoi(argv[i]);
        if (size <= 0 || size > 4096) {
            std::fprintf(stderr, "gw_icon: '%s' is not an icon size\n", argv[i]);
            return 2;
        }
        SDL_RWops* rw = SDL_RWFromConstMem(svg.data(), static_cast<int>(svg.size()));
        SDL_Surface* s = rw ? IMG_LoadSizedSVG_RW(rw, size, size) : nullptr;
        if (rw)
            SDL_RWclose(rw);
        if (!s) {
            std::fprintf(stderr, "gw_icon: cannot rasterise '%s': %s\n", argv[1], IMG_GetError());
            return 1;
        }
        std::string out = std::string(argv[2]) + "/" + std::to_string(size) + ".png";
        // The theme wants square pictures of exactly this size.
        bool ok = s->w == size && s->h == size && IMG_SavePNG(s, out.c_str()) == 0;
        if (!ok)
            std::fprintf(stderr, "gw_icon: cannot write a %dx%d picture to '%s' (got %dx%d): %s\n",
                         size, size, out.c_str(), s->w, s->h, IMG_GetError());
        SDL_FreeSurface(s);
        if (!ok)
            return 1;
    }
    return 0;
}
