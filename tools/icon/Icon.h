// The application icon, made from the panel artwork: the first knob in its
// well on the panel, cropped square with rounded corners and reduced to the
// size a desktop asks for.
#pragma once

#include <string>
#include <vector>

namespace icon
{

/** A picture in premultiplied RGBA, each channel 0..1, row-major. */
struct Image
{
    int width = 0, height = 0;
    std::vector<float> pixels;

    Image() = default;
    Image (int w, int h) : width (w), height (h), pixels (static_cast<size_t> (w) * static_cast<size_t> (h) * 4u, 0.0f) {}

    float* at (int x, int y) { return pixels.data() + (static_cast<size_t> (y) * static_cast<size_t> (width) + static_cast<size_t> (x)) * 4u; }
    const float* at (int x, int y) const { return pixels.data() + (static_cast<size_t> (y) * static_cast<size_t> (width) + static_cast<size_t> (x)) * 4u; }
};

/** Reads a PNG file of any colour type. Returns an error message, empty on success. */
std::string readPng (const std::string& path, Image& image);

/** Writes an 8-bit RGBA PNG under a temporary name beside `path` and renames it
    into place, so an existing file is replaced only by a whole one. Returns an
    error message, empty on success. */
std::string writePng (const Image& image, const std::string& path);

/** The square [x, x + side) x [y, y + side) of `source` (in source pixels, any
    fraction; outside the picture counts as transparent) resampled to size x size
    pixels by area averaging: every output pixel is the coverage-weighted mean of
    the source pixels under it. */
Image resampleSquare (const Image& source, double x, double y, double side, int size);

/** Draws `source` over `destination` with its top-left corner at (x, y). */
void drawOver (Image& destination, const Image& source, int x, int y);

/** Makes everything outside a rounded square of corner radius `radius` (pixels)
    transparent, with anti-aliased edges. */
void roundCorners (Image& image, double radius);

/** The icon at size x size pixels from the 2560 x 1080 panel picture and the
    256 x 256 knob picture. */
Image makeIcon (const Image& fascia, const Image& knob, int size);

/** The command line: vedura-icon FASCIA.png KNOB.png SIZE OUTPUT.png.
    Returns the exit status (0, 1 for a file that cannot be read or written,
    2 for bad usage); messages go to `errors`. */
int run (const std::vector<std::string>& arguments, std::string& errors);

} // namespace icon
