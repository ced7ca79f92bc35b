/*
 * Writes an 8-bit RGBA image to a PNG file with libpng and returns an empty string on success or a
 * message naming the path on failure. The file is closed by its unique_ptr on every return, while
 * the libpng structures are destroyed explicitly on each path.
 */
#include "PngWriter.h"

#include <cstdio>
#include <memory>
#include <png.h>

namespace artwork
{

std::string writePng (const RgbaImage& image, const std::string& path)
{
    std::unique_ptr<FILE, int (*) (FILE*)> file (std::fopen (path.c_str(), "wb"), &std::fclose);
    if (file == nullptr)
        return "cannot open '" + path + "' for writing";

    auto* png = png_create_write_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    // The info struct is only requested once the write struct exists, so one null check covers
    // both failures.
    auto* info = png != nullptr ? png_create_info_struct (png) : nullptr;
    if (info == nullptr)
    {
        png_destroy_write_struct (&png, nullptr);
        return "libpng could not start writing '" + path + "'";
    }

    // libpng reports errors by longjmp; only trivially destructible locals live past this point.
    if (setjmp (png_jmpbuf (png)))
    {
        // A libpng error long-jumps here, skipping the remaining writes.
        png_destroy_write_struct (&png, &info);
        return "libpng failed while writing '" + path + "'";
    }

    png_init_io (png, file.get());
    png_set_IHDR (png, info, static_cast<png_uint_32> (image.width), static_cast<png_uint_32> (image.height), 8,
                  PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Maximum zlib compression with all row filters allowed favours small files over writing
    // speed.
    png_set_compression_level (png, 9);
    png_set_filter (png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
    png_write_info (png, info);

    // Rows are read as consecutive runs of width x 4 bytes, top row first; a 2560-pixel row is
    // 10240 bytes.
    const auto rowBytes = static_cast<size_t> (image.width) * 4u;
    for (int y = 0; y < image.height; ++y)
        png_write_row (png, image.pixels.data() + static_cast<size_t> (y) * rowBytes);

    png_write_end (png, nullptr);
    png_destroy_write_struct (&png, &info);

    // Flushing reports write errors still held in the stdio buffer after libpng has finished.
    if (std::fflush (file.get()) != 0)
        return "cannot finish writing '" + path + "'";
    return {};
}

} // namespace artwork
