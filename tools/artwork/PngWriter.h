// An 8-bit RGBA picture and its PNG encoding.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace artwork
{

struct RgbaImage
{
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels; // row-major, 4 bytes per pixel: R, G, B, A (not premultiplied)

    RgbaImage (int w, int h) : width (w), height (h), pixels (static_cast<size_t> (w) * static_cast<size_t> (h) * 4u, 0) {}

    std::uint8_t* at (int x, int y) { return pixels.data() + (static_cast<size_t> (y) * static_cast<size_t> (width) + static_cast<size_t> (x)) * 4u; }
};

/** Writes the picture as a non-interlaced 8-bit RGBA PNG at the highest zlib
    compression, with no time stamp or other metadata, so equal pictures give
    equal files. Returns an error message, empty on success. */
std::string writePng (const RgbaImage& image, const std::string& path);

} // namespace artwork
