// The desktop icon: area-averaged resampling with premultiplied alpha, the
// icon's composition from the artwork, the PNG files and the command line.
#include "Icon.h"

#include <gtest/gtest.h>

#include <png.h>

#include <array>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace
{
icon::Image checkerboard (int size)
{
    icon::Image image (size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            const float v = (x + y) % 2 == 0 ? 1.0f : 0.0f;
            float* p = image.at (x, y);
            p[0] = p[1] = p[2] = v;
            p[3] = 1.0f;
        }
    return image;
}

double meanOfChannel (const icon::Image& image, int channel)
{
    double sum = 0.0;
    for (size_t i = static_cast<size_t> (channel); i < image.pixels.size(); i += 4)
        sum += image.pixels[i];
    return sum / (image.width * image.height);
}

float luminance (const icon::Image& image, int x, int y)
{
    const float* p = image.at (x, y);
    return p[3] > 0.0f ? (0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2]) / p[3] : 0.0f;
}

/** A scratch folder, removed with everything in it. */
struct ScratchFolder
{
    fs::path path = fs::temp_directory_path() / ("vedura-icon-test-" + std::to_string (::getpid()));
    ScratchFolder() { fs::create_directories (path); }
    ~ScratchFolder() { fs::remove_all (path); }
};

icon::Image loadAsset (const char* name)
{
    icon::Image image;
    const auto problem = icon::readPng (std::string (VEDURA_ASSETS_DIR) + "/" + name, image);
    EXPECT_EQ (problem, "");
    return image;
}
} // namespace

// Every source pixel counts with the area it covers: nothing is dropped at the
// edges of a box, nothing counted twice, and a strong reduction of fine detail
// averages it rather than picking samples (which would alias a checkerboard).
TEST (IconResample, AveragesByAreaAtEveryIconSize)
{
    const auto source = checkerboard (300);
    for (const int size : { 48, 128, 256, 299 })
    {
        SCOPED_TRACE (size);
        const auto result = icon::resampleSquare (source, 0.0, 0.0, 300.0, size);
        EXPECT_NEAR (meanOfChannel (result, 0), meanOfChannel (source, 0), 1e-5);
        EXPECT_NEAR (meanOfChannel (result, 3), 1.0, 1e-5);
        if (size <= 75)
        {
            for (size_t i = 0; i < result.pixels.size(); ++i)
                EXPECT_NEAR (result.pixels[i], i % 4 == 3 ? 1.0f : 0.5f, 0.01f) << "at value " << i;
        }
    }
}

// Outside the picture counts as transparent: the left column's boxes lie half
// off the picture's left edge, the right column's wholly inside it.
TEST (IconResample, OutsideThePictureIsTransparent)
{
    icon::Image white (10, 10);
    std::fill (white.pixels.begin(), white.pixels.end(), 1.0f);
    const auto result = icon::resampleSquare (white, -2.5, 0.0, 10.0, 2);
    for (const int y : { 0, 1 })
    {
        EXPECT_NEAR (result.at (0, y)[3], 0.5f, 1e-6f);
        EXPECT_NEAR (result.at (0, y)[0], 0.5f, 1e-6f); // premultiplied: white at half coverage
        EXPECT_NEAR (result.at (1, y)[3], 1.0f, 1e-6f);
    }
}

// A fully transparent pixel's colour (image editors often leave one) must not
// bleed into its opaque neighbour, and a half-covered pixel keeps its colour:
// reading premultiplies, writing divides the alpha out again.
TEST (IconPng, ResamplingKeepsTheOpaqueColourAtPartialCoverage)
{
    ScratchFolder scratch;
    const auto input = (scratch.path / "in.png").string();
    const auto output = (scratch.path / "out.png").string();

    struct Case
    {
        png_byte opaque, transparent; // grey levels
    };
    for (const auto [opaque, transparent] : { Case { 255, 0 }, Case { 0, 255 } })
    {
        SCOPED_TRACE (int (opaque));
        // Two rows of: the opaque grey, then the transparent one.
        const png_byte o = opaque, t = transparent;
        const std::array<png_byte, 16> pixels { o, o, o, 255, t, t, t, 0, o, o, o, 255, t, t, t, 0 };
        png_image png {};
        png.version = PNG_IMAGE_VERSION;
        png.width = 2;
        png.height = 2;
        png.format = PNG_FORMAT_RGBA;
        ASSERT_NE (png_image_write_to_file (&png, input.c_str(), 0, pixels.data(), 0, nullptr), 0);

        icon::Image image;
        ASSERT_EQ (icon::readPng (input, image), "");
        ASSERT_EQ (icon::writePng (icon::resampleSquare (image, 0.0, 0.0, 2.0, 1), output), "");

        icon::Image back;
        ASSERT_EQ (icon::readPng (output, back), "");
        ASSERT_EQ (back.width, 1);
        const float* p = back.at (0, 0);
        EXPECT_NEAR (p[3], 128.0f / 255.0f, 1e-6f);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR (p[c] / p[3], opaque / 255.0f, 0.01f) << "channel " << c;
    }
}

// The icon is the first knob, upright and centred in its well, on the panel,
// with transparent rounded corners.
TEST (IconComposition, KnobCentredAndUprightWithRoundedCorners)
{
    const auto fascia = loadAsset ("ved_ura_fascia.png");
    const auto knob = loadAsset ("ved_ura_knob.png");
    ASSERT_EQ (fascia.width, 2560);
    ASSERT_EQ (knob.width, 256);

    for (const int size : { 48, 128, 256 })
    {
        SCOPED_TRACE (size);
        const auto image = icon::makeIcon (fascia, knob, size);
        ASSERT_EQ (image.width, size);
        ASSERT_EQ (image.height, size);

        for (const auto& [x, y] : { std::pair { 0, 0 }, { size - 1, 0 }, { 0, size - 1 }, { size - 1, size - 1 } })
            EXPECT_LT (image.at (x, y)[3], 0.05f) << "corner " << x << "," << y;

        // Opaque panel along the middle of each edge, the dark knob body in the middle.
        for (const auto& [x, y] : { std::pair { size / 2, 0 }, { 0, size / 2 }, { size - 1, size / 2 }, { size / 2, size - 1 } })
            EXPECT_GT (image.at (x, y)[3], 0.99f) << "edge " << x << "," << y;
        EXPECT_GT (image.at (size / 2, size / 2)[3], 0.99f);
        EXPECT_LT (luminance (image, size / 2, size * 6 / 10), 0.2f);

        // The knob's bright pointer stands straight up, on the centre line.
        float pointer = 0.0f, beside = 0.0f;
        for (int y = size * 20 / 100; y <= size * 28 / 100; ++y)
        {
            pointer = std::max (pointer, luminance (image, (size - 1) / 2, y));
            beside = std::max (beside, luminance (image, size * 42 / 100, y));
        }
        EXPECT_GT (pointer, 0.45f);
        EXPECT_LT (beside, 0.25f);
    }
}

TEST (IconPng, ReplacesAWholeFileAndReportsWhatItCannotDo)
{
    ScratchFolder scratch;
    const auto target = scratch.path / "icon.png";
    std::ofstream (target) << "old";

    icon::Image image (3, 2);
    std::fill (image.pixels.begin(), image.pixels.end(), 1.0f);
    ASSERT_EQ (icon::writePng (image, target.string()), "");
    icon::Image back;
    ASSERT_EQ (icon::readPng (target.string(), back), "");
    EXPECT_EQ (back.width, 3);
    EXPECT_EQ (back.height, 2);
    EXPECT_EQ (back.pixels, image.pixels);
    EXPECT_EQ (std::distance (fs::directory_iterator (scratch.path), {}), 1) << "a temporary file was left behind";

    const auto missing = scratch.path / "no such folder" / "icon.png";
    EXPECT_NE (icon::writePng (image, missing.string()).find (missing.string()), std::string::npos);

    std::ofstream (scratch.path / "damaged.png") << "\x89PNG\r\n\x1a\n not really";
    const auto problem = icon::readPng ((scratch.path / "damaged.png").string(), back);
    EXPECT_NE (problem.find ("damaged.png"), std::string::npos) << problem;
}

TEST (IconCommandLine, NamesTheBadArgumentOrWritesTheIcon)
{
    ScratchFolder scratch;
    const std::string fascia = std::string (VEDURA_ASSETS_DIR) + "/ved_ura_fascia.png";
    const std::string knob = std::string (VEDURA_ASSETS_DIR) + "/ved_ura_knob.png";
    const std::string output = (scratch.path / "icon.png").string();

    struct Case
    {
        std::vector<std::string> arguments;
        int status;
        std::string named;
    };
    const Case cases[] = {
        { { fascia, knob, "48" }, 2, "usage:" },
        { { fascia, knob, "48px", output }, 2, "'48px'" },
        { { fascia, knob, "8", output }, 2, "'8'" },
        { { fascia, knob, "4096", output }, 2, "'4096'" },
        { { fascia, knob, "-48", output }, 2, "'-48'" },
        { { "missing.png", knob, "48", output }, 1, "missing.png" },
        { { fascia, knob, "48", scratch.path.string() + "/none/icon.png" }, 1, "none/icon.png" },
    };
    for (const auto& c : cases)
    {
        std::string errors;
        EXPECT_EQ (icon::run (c.arguments, errors), c.status) << errors;
        EXPECT_NE (errors.find (c.named), std::string::npos) << errors;
        EXPECT_EQ (std::count (errors.begin(), errors.end(), '\n'), 1) << errors;
        EXPECT_FALSE (fs::exists (output));
    }

    std::string errors;
    ASSERT_EQ (icon::run ({ fascia, knob, "48", output }, errors), 0) << errors;
    icon::Image written;
    ASSERT_EQ (icon::readPng (output, written), "");
    EXPECT_EQ (written.width, 48);
    EXPECT_EQ (written.height, 48);
}
