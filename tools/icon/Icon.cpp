/*
 * Builds the application icon from two PNG pictures. run checks the command line, readPng loads
 * each picture into premultiplied float RGBA, and makeIcon crops a square around the first knob's
 * well from the panel, reduces it by area averaging, resamples the knob picture over the same
 * square, draws it on top, and rounds the corners. writePng then turns the result back into
 * straight 8-bit RGBA and replaces the output file by renaming a finished temporary one.
 * Premultiplied pixels let resampling, compositing and corner masking all work by plain
 * multiplication and addition.
 */
#include "Icon.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

namespace icon
{

namespace
{
// Where the artwork puts the first knob: the centre of its well and the side of
// the square the editor draws the knob picture into, in panel-picture pixels.
constexpr double knobCentreX = 260.0, knobCentreY = 524.0, knobSide = 304.0;
// The icon shows the well with a margin of panel around it.
constexpr double iconSide = 300.0;
// At 128 px the corner radius is 128 x 0.16 = 20.48 px.
constexpr double cornerRadius = 0.16; // of the icon's side

// Caps each side of an input picture, so oversized pictures are refused before any pixel buffer is
// allocated.
constexpr int largestPicture = 16384;

// One output pixel's share of the source along one axis: (source index, weight).
using Taps = std::vector<std::pair<int, double>>;

// Splits [start, start + side) into size equal cells. For each cell it lists the source pixels the
// cell overlaps, weighted by overlap length divided by cell width, so a cell's weights sum to 1.
// Example: start 0.5, side 3, size 2 gives step 1.5; cell 0 covers [0.5, 2.0) and gets pixel 0
// with 0.5 / 1.5 and pixel 1 with 1 / 1.5. Indices may fall outside the picture; the caller skips
// them.
std::vector<Taps> tapsFor (double start, double side, int size)
{
    std::vector<Taps> taps (static_cast<size_t> (size));
    const double step = side / size;
    for (int i = 0; i < size; ++i)
    {
        const double from = start + i * step, to = from + step;
        for (int s = static_cast<int> (std::floor (from)); s < static_cast<int> (std::ceil (to)); ++s)
        {
            const double weight = std::min (to, s + 1.0) - std::max (from, static_cast<double> (s));
            if (weight > 0.0)
                taps[static_cast<size_t> (i)].emplace_back (s, weight / step);
        }
    }
    return taps;
}
} // namespace

std::string readPng (const std::string& path, Image& image)
{
    png_image png {};
    // The simplified libpng API needs a zeroed png_image with its version set before the first
    // call.
    png.version = PNG_IMAGE_VERSION;
    if (! png_image_begin_read_from_file (&png, path.c_str()))
        return path + ": " + png.message;

    // Only the header has been read at this point, so a zero or oversized declared size is refused
    // before allocation.
    if (png.width == 0 || png.height == 0 || png.width > largestPicture || png.height > largestPicture)
    {
        png_image_free (&png);
        return path + ": picture size " + std::to_string (png.width) + " x " + std::to_string (png.height) + " is out of range";
    }

    // Requesting RGBA makes libpng convert any colour type, palette or bit depth to 8-bit RGBA.
    png.format = PNG_FORMAT_RGBA;
    std::vector<png_byte> bytes (PNG_IMAGE_SIZE (png));
    if (! png_image_finish_read (&png, nullptr, bytes.data(), 0, nullptr))
    {
        const std::string message = png.message;
        png_image_free (&png);
        return path + ": " + message;
    }

    // Converts to premultiplied float: a pixel (255, 0, 0, 128) becomes (0.502, 0, 0, 0.502).
    image = Image (static_cast<int> (png.width), static_cast<int> (png.height));
    for (size_t i = 0; i < bytes.size(); i += 4)
    {
        const float alpha = bytes[i + 3] / 255.0f;
        for (size_t c = 0; c < 3; ++c)
            image.pixels[i + c] = bytes[i + c] / 255.0f * alpha;
        image.pixels[i + 3] = alpha;
    }
    return {};
}

std::string writePng (const Image& image, const std::string& path)
{
    std::vector<png_byte> bytes (image.pixels.size());
    for (size_t i = 0; i < bytes.size(); i += 4)
    {
        const float alpha = std::clamp (image.pixels[i + 3], 0.0f, 1.0f);
        for (size_t c = 0; c < 3; ++c)
        {
            // Undoes premultiplication. A fully transparent pixel gets black, and each channel is
            // clamped to 0..1 before rounding to the nearest code.
            const float straight = alpha > 0.0f ? image.pixels[i + c] / alpha : 0.0f;
            bytes[i + c] = static_cast<png_byte> (std::lround (std::clamp (straight, 0.0f, 1.0f) * 255.0f));
        }
        bytes[i + 3] = static_cast<png_byte> (std::lround (alpha * 255.0f));
    }

    const auto slash = path.find_last_of ('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr (0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr (slash + 1);
    // The temporary file sits in the target's folder, so the final rename stays on one file
    // system. Its name starts with a dot and ends in the six X's that mkstemp replaces.
    std::string temporary = folder + "/." + name + ".XXXXXX";

    const int fd = mkstemp (temporary.data());
    if (fd < 0)
        return path + ": " + std::strerror (errno);
   #ifndef _WIN32
    // mkstemp makes the file private; give it the permissions of any new file.
    const mode_t mask = umask (0);
    // umask can only be read by changing it, so the old mask is restored at once. The file then
    // gets 0666 minus the mask, for example 0644 under 022.
    umask (mask);
    fchmod (fd, 0666 & ~mask);
   #endif
    // From here on the FILE owns the descriptor. If fdopen fails, the descriptor is closed by hand
    // and the temporary file removed.
    FILE* file = fdopen (fd, "wb");
    if (file == nullptr)
    {
        const std::string message = std::strerror (errno);
        close (fd);
        unlink (temporary.c_str());
        return path + ": " + message;
    }

    png_image png {};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32> (image.width);
    png.height = static_cast<png_uint_32> (image.height);
    png.format = PNG_FORMAT_RGBA;
    // The third argument, convert_to_8_bit, is 0 because the buffer already holds 8-bit samples.
    // The row stride of 0 means packed rows.
    const bool written = png_image_write_to_stdio (&png, file, 0, bytes.data(), 0, nullptr) != 0;
    const std::string message = written ? std::string() : std::string (png.message);
    png_image_free (&png);
    // Buffered bytes are flushed only on close, so a close failure also means an incomplete file.
    const bool closed = std::fclose (file) == 0;

   #ifdef _WIN32
    // Windows renames only onto a free name.
    if (written && closed)
        std::remove (path.c_str());
   #endif
    // The rename is tried only after the file was written and closed. On any failure the temporary
    // file is removed; the message is libpng's for a write failure and the errno text for a close
    // or rename failure.
    if (! written || ! closed || std::rename (temporary.c_str(), path.c_str()) != 0)
    {
        const std::string reason = ! written ? message : std::strerror (errno);
        unlink (temporary.c_str());
        return path + ": " + reason;
    }
    return {};
}

// Weights are computed once per axis, and each output pixel sums wx x wy over the source pixels
// beneath it. Taps outside the source are skipped without renormalising, so uncovered area counts
// as transparent: a pixel that is half off the picture keeps half its alpha.
Image resampleSquare (const Image& source, double x, double y, double side, int size)
{
    Image result (size, size);
    const auto columns = tapsFor (x, side, size);
    const auto rows = tapsFor (y, side, size);

    for (int j = 0; j < size; ++j)
        for (int i = 0; i < size; ++i)
        {
            double sum[4] = {};
            for (const auto& [sy, wy] : rows[static_cast<size_t> (j)])
            {
                if (sy < 0 || sy >= source.height)
                    continue;
                for (const auto& [sx, wx] : columns[static_cast<size_t> (i)])
                {
                    if (sx < 0 || sx >= source.width)
                        continue;
                    const float* p = source.at (sx, sy);
                    for (int c = 0; c < 4; ++c)
                        sum[c] += wx * wy * p[c];
                }
            }
            float* q = result.at (i, j);
            for (int c = 0; c < 4; ++c)
                q[c] = static_cast<float> (sum[c]);
        }
    return result;
}

void drawOver (Image& destination, const Image& source, int x, int y)
{
    // Premultiplied "over" on all four channels, d = s + d x (1 - s.alpha). The loop bounds visit
    // only the overlap of the two pictures, so any offset, negative or past the edge, is clipped.
    for (int j = std::max (0, -y); j < source.height && j + y < destination.height; ++j)
        for (int i = std::max (0, -x); i < source.width && i + x < destination.width; ++i)
        {
            const float* s = source.at (i, j);
            float* d = destination.at (i + x, j + y);
            for (int c = 0; c < 4; ++c)
                d[c] = s[c] + d[c] * (1.0f - s[3]);
        }
}

void roundCorners (Image& image, double radius)
{
    // Coverage of each pixel by the rounded square, from 4 x 4 samples.
    constexpr int n = 4;
    // Clamping the point into the rectangle inset by radius gives the nearest point of that
    // rectangle; the point is inside the rounded square when it lies within radius of it. Away
    // from the corners the clamp returns the point itself, at distance 0.
    const auto inside = [&] (double px, double py) {
        const double cx = std::clamp (px, radius, image.width - radius);
        const double cy = std::clamp (py, radius, image.height - radius);
        return (px - cx) * (px - cx) + (py - cy) * (py - cy) <= radius * radius;
    };

    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
        {
            int hits = 0;
            for (int sy = 0; sy < n; ++sy)
                for (int sx = 0; sx < n; ++sx)
                    hits += inside (x + (sx + 0.5) / n, y + (sy + 0.5) / n) ? 1 : 0;
            // 16 samples give coverage in steps of 1/16. Scaling all four premultiplied channels
            // fades colour and alpha together.
            const float coverage = static_cast<float> (hits) / (n * n);
            float* p = image.at (x, y);
            for (int c = 0; c < 4; ++c)
                p[c] *= coverage;
        }
}

Image makeIcon (const Image& fascia, const Image& knob, int size)
{
    // A square of iconSide panel pixels, centred on the knob's well, reduced to size pixels.
    auto result = resampleSquare (fascia, knobCentreX - iconSide / 2, knobCentreY - iconSide / 2, iconSide, size);

    // The icon's square in the knob picture's pixels (the knob picture covers
    // knobSide panel pixels around the centre).
    const double knobScale = knob.width / knobSide;
    // knobScale converts panel pixels to knob-picture pixels. For a 256 px knob picture it is 256
    // / 304 ≈ 0.842, and the icon square starts (304 - 300) / 2 = 2 panel pixels (about 1.68 knob
    // pixels) in from its edge. Both pictures are resampled to the same size, so they line up at
    // (0, 0).
    const double knobStart = (knobSide - iconSide) / 2 * knobScale;
    drawOver (result, resampleSquare (knob, knobStart, knobStart, iconSide * knobScale, size), 0, 0);

    // The corners are rounded last, so the mask cuts through panel and knob alike.
    roundCorners (result, size * cornerRadius);
    return result;
}

int run (const std::vector<std::string>& arguments, std::string& errors)
{
    if (arguments.size() != 4)
    {
        errors += "usage: vedura-icon FASCIA.png KNOB.png SIZE OUTPUT.png\n";
        return 2;
    }

    const std::string& sizeText = arguments[2];
    int size = 0;
    // Limiting SIZE to four digits means stoi can neither throw nor overflow. Any other text
    // leaves size at 0, which the range check then rejects with the same message.
    const bool digits = ! sizeText.empty() && sizeText.size() <= 4
                        && std::all_of (sizeText.begin(), sizeText.end(), [] (char c) { return c >= '0' && c <= '9'; });
    if (digits)
        size = std::stoi (sizeText);
    if (size < 16 || size > 1024)
    {
        errors += "vedura-icon: bad SIZE '" + sizeText + "' (a whole number of pixels from 16 to 1024)\n";
        return 2;
    }

    Image fascia, knob;
    // Reads the panel, then the knob, and stops at the first failure with status 1.
    for (auto [path, image] : { std::pair { &arguments[0], &fascia }, std::pair { &arguments[1], &knob } })
        if (const auto problem = readPng (*path, *image); ! problem.empty())
        {
            errors += "vedura-icon: cannot read " + problem + "\n";
            return 1;
        }

    if (const auto problem = writePng (makeIcon (fascia, knob, size), arguments[3]); ! problem.empty())
    {
        errors += "vedura-icon: cannot write " + problem + "\n";
        return 1;
    }
    return 0;
}

} // namespace icon
