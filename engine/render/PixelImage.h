#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/render/Geometry.h"

namespace Engine {

// Plain RGBA pixels in memory: screenshots read back from a renderer, PNG files loaded for checks.
struct PixelImage {
    int Width = 0, Height = 0;
    std::vector<uint8_t> Rgba;  // Width * Height * 4, rows top to bottom

    Color At(int x, int y) const {
        const uint8_t* p = &Rgba[(static_cast<size_t>(y) * Width + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
    bool SavePng(const std::filesystem::path& path, std::string& error) const;
    static bool LoadPng(const std::filesystem::path& path, PixelImage& out, std::string& error);
};

}  // namespace Engine
