// The compiled-in panel pictures: their format, and, by sampling, the places
// and light-dark relations that the code drawing on top of them relies on.
// Panel points are logical units (one unit = two pixels of the fascia).
#include "VeduraBinaryData.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <cstring>
#include <string>

namespace
{
// This constant is used to step sampling angles in fractions of a turn.
constexpr double pi = juce::MathConstants<double>::pi;

// A point in logical panel units; the helpers double it to reach fascia pixels.
struct PanelPoint
{
    float x, y;
};

/** The fields of a PNG's header chunk, which always sits right after the signature. */
struct PngHeader
{
    // Stays false, with every field 0, unless both the signature check and the IHDR check pass.
    bool valid = false;
    int width = 0, height = 0, bitDepth = 0, colourType = 0, interlace = 0;
};

// 33 bytes is the smallest PNG that can hold the signature (8 bytes) and a complete IHDR chunk: 4
// bytes of length, 4 of type, 13 of data and 4 of CRC. The chunk type therefore sits at offset 12,
// and its data starts at 16 with width, height, bit depth, colour type, compression, filter and
// interlace.
PngHeader readPngHeader (const char* data, int size)
{
    static const unsigned char signature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    PngHeader h;
    if (size < 33 || std::memcmp (data, signature, sizeof (signature)) != 0 || std::memcmp (data + 12, "IHDR", 4) != 0)
        return h;
    // Going through unsigned char stops bytes of 0x80 and above from sign-extending into negative
    // ints.
    const auto byteAt = [data] (int i) { return static_cast<int> (static_cast<unsigned char> (data[i])); };
    // For example, the bytes 00 00 0A 00 read as 0x0A shifted left by 8, which is a width of 2560.
    const auto bigEndian = [&] (int i) { return (byteAt (i) << 24) | (byteAt (i + 1) << 16) | (byteAt (i + 2) << 8) | byteAt (i + 3); };
    h.valid = true;
    h.width = bigEndian (16);
    h.height = bigEndian (20);
    h.bitDepth = byteAt (24);
    h.colourType = byteAt (25);
    h.interlace = byteAt (28);
    return h;
}

juce::Image fasciaImage()
{
    return juce::ImageCache::getFromMemory (VeduraBinaryData::ved_ura_fascia_png, VeduraBinaryData::ved_ura_fascia_pngSize);
}

juce::Image knobImage()
{
    return juce::ImageCache::getFromMemory (VeduraBinaryData::ved_ura_knob_png, VeduraBinaryData::ved_ura_knob_pngSize);
}

// Applies the Rec. 709 weights to 0–255 channels, giving 0–255 with alpha ignored. Pure white
// gives about 255.
float luma (juce::Colour c)
{
    return 0.2126f * c.getRed() + 0.7152f * c.getGreen() + 0.0722f * c.getBlue();
}

/** The fascia pixel under a logical panel point. */
juce::Colour atPanel (const juce::Image& fascia, PanelPoint p)
{
    // The coordinates are truncated, so the well centre (130, 262) samples pixel (260, 524).
    return fascia.getPixelAt (static_cast<int> (2.0f * p.x), static_cast<int> (2.0f * p.y));
}

/** The pixel at radius r and angle a (clockwise from straight up) around (cx, cy), in pixels. */
juce::Colour atPolar (const juce::Image& image, double cx, double cy, double r, double a)
{
    // The y term subtracts because image y grows downward. At angle pi/2 the sample lands at (cx +
    // r, cy), directly to the right.
    return image.getPixelAt (static_cast<int> (cx + r * std::sin (a)), static_cast<int> (cy - r * std::cos (a)));
}

/** Mean luma of the pixels whose centres lie between radii r0 and r1 of (cx, cy), in pixels. */
float meanLumaInRing (const juce::Image& image, float cx, float cy, float r0, float r1)
{
    // The scan covers the bounding square of the outer radius plus one pixel on each side, and
    // tests each pixel by its centre at +0.5. If no pixel qualifies, the result is 0.
    float sum = 0.0f;
    int count = 0;
    for (int y = static_cast<int> (cy - r1) - 1; y <= static_cast<int> (cy + r1) + 1; ++y)
        for (int x = static_cast<int> (cx - r1) - 1; x <= static_cast<int> (cx + r1) + 1; ++x)
        {
            const auto r = std::hypot (static_cast<float> (x) + 0.5f - cx, static_cast<float> (y) + 0.5f - cy);
            if (r >= r0 && r <= r1)
            {
                sum += luma (image.getPixelAt (x, y));
                ++count;
            }
        }
    return count > 0 ? sum / static_cast<float> (count) : 0.0f;
}

/** Mean luma of the pixels within 4.5 pixels of a logical panel point (evens out the grain). */
float meanLumaAround (const juce::Image& fascia, PanelPoint p)
{
    // Covers a disc about 9 pixels across centred on the doubled point.
    return meanLumaInRing (fascia, 2.0f * p.x, 2.0f * p.y, 0.0f, 4.5f);
}
} // namespace

// Both pictures are checked twice: once through the raw header bytes, independent of any decoder,
// and once through what JUCE decodes.
TEST (ArtworkResources, BothPicturesArePngRgba8NotInterlacedAndDecodeAtTheirSizes)
{
    struct Case
    {
        const char* name;
        const char* data;
        int size;
        int width, height;
    };
    const Case cases[] = {
        { "fascia", VeduraBinaryData::ved_ura_fascia_png, VeduraBinaryData::ved_ura_fascia_pngSize, 2560, 1080 },
        { "knob", VeduraBinaryData::ved_ura_knob_png, VeduraBinaryData::ved_ura_knob_pngSize, 256, 256 },
    };

    for (const auto& c : cases)
    {
        // Each failure is labelled with the picture's name.
        SCOPED_TRACE (c.name);
        const auto header = readPngHeader (c.data, c.size);
        ASSERT_TRUE (header.valid);
        EXPECT_EQ (header.width, c.width);
        EXPECT_EQ (header.height, c.height);
        EXPECT_EQ (header.bitDepth, 8);
        EXPECT_EQ (header.colourType, 6); // truecolour with alpha
        EXPECT_EQ (header.interlace, 0);

        // The decoded image must match the header's size and load as ARGB.
        const auto image = juce::ImageCache::getFromMemory (c.data, c.size);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), c.width);
        EXPECT_EQ (image.getHeight(), c.height);
        EXPECT_EQ (image.getFormat(), juce::Image::ARGB);
    }
}

class FasciaArtwork : public ::testing::Test
{
protected:
    // A fatal assertion in SetUp keeps the test body from running on an invalid image.
    void SetUp() override { ASSERT_TRUE (fascia.isValid()); }

    const juce::Image fascia = fasciaImage();
};

TEST_F (FasciaArtwork, EveryPixelIsOpaque)
{
    // Counting every translucent pixel, rather than stopping at the first, makes a failure report
    // how many there are.
    const juce::Image::BitmapData pixels (fascia, juce::Image::BitmapData::readOnly);
    int translucent = 0;
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
            if (pixels.getPixelColour (x, y).getAlpha() != 255)
                ++translucent;
    // Expects no pixel with alpha below 255.
    EXPECT_EQ (translucent, 0);
}

TEST_F (FasciaArtwork, WellCentresAreDarkAndTheirGroovesDarkerThanThePlateAround)
{
    for (int i = 0; i < 5; ++i)
    {
        SCOPED_TRACE ("well " + std::to_string (i));
        // Centres sit 184 units apart starting at 130, so the five wells are at x = 130, 314, 498,
        // 682 and 866 at a height of 262.
        const PanelPoint centre { 130.0f + 184.0f * static_cast<float> (i), 262.0f };
        const auto floor = atPanel (fascia, centre);
        EXPECT_LE (floor.getRed(), 45);
        EXPECT_LE (floor.getGreen(), 45);
        EXPECT_LE (floor.getBlue(), 45);

        // Groove at radius 134 px (65.5 to 68.5 units), plate at 150 px, all round.
        for (int k = 0; k < 8; ++k)
        {
            const auto a = k * pi / 4.0;
            // Radii are in pixels: 134 px is 67 units and 150 px is 75 units, sampled at eight
            // angles 45 degrees apart. Each groove sample must be more than 5 luma below the plate
            // sample beside it.
            const auto groove = atPolar (fascia, 2.0 * centre.x, 2.0 * centre.y, 134.0, a);
            const auto plate = atPolar (fascia, 2.0 * centre.x, 2.0 * centre.y, 150.0, a);
            EXPECT_LT (luma (groove), luma (plate) - 5.0f) << "at " << k * 45 << " degrees";
        }
    }
}

TEST_F (FasciaArtwork, MeterFaceIsCreamAtItsCentreAndUnderTheDial)
{
    // Face centre, the dial arc's ends and top, and the needle pivot.
    const PanelPoint points[] = { { 1098.0f, 250.0f }, { 1002.0f, 251.0f }, { 1194.0f, 251.0f }, { 1098.0f, 204.0f }, { 1098.0f, 325.0f } };
    for (const auto& p : points)
    {
        const auto c = atPanel (fascia, p);
        SCOPED_TRACE ("at (" + std::to_string (p.x) + ", " + std::to_string (p.y) + "): " + c.toDisplayString (false).toStdString());
        EXPECT_GE (c.getRed(), 180);
        EXPECT_GE (c.getGreen(), 180);
        EXPECT_GE (c.getBlue(), 160);
        EXPECT_LT (c.getBlue(), c.getRed()); // warm: cream, not grey or blue
        EXPECT_LT (c.getBlue(), c.getGreen());
    }
}

TEST_F (FasciaArtwork, BottomStripIsDarkAndDarkerThanThePlateAboveIt)
{
    // Points across the strip at heights 430 to 495 units. Each is also compared with the plate in
    // the same column at height 400 and must be over 10 luma darker.
    const PanelPoint points[] = { { 60.0f, 430.0f }, { 200.0f, 465.0f }, { 500.0f, 495.0f }, { 760.0f, 450.0f },
                                  { 960.0f, 480.0f }, { 1100.0f, 440.0f }, { 1220.0f, 495.0f } };
    for (const auto& p : points)
    {
        const auto strip = atPanel (fascia, p);
        SCOPED_TRACE ("at (" + std::to_string (p.x) + ", " + std::to_string (p.y) + "): " + strip.toDisplayString (false).toStdString());
        EXPECT_LE (strip.getRed(), 55);
        EXPECT_LE (strip.getGreen(), 60);
        EXPECT_LE (strip.getBlue(), 62);
        EXPECT_LT (luma (strip), luma (atPanel (fascia, { p.x, 400.0f })) - 10.0f);
    }
}

TEST_F (FasciaArtwork, PlateIsClearlyBrighterAtTheRightEdgeThanInTheMiddle)
{
    // Averaged discs are compared rather than single pixels. At each row the right edge at x =
    // 1268 must be more than 1.4 times as bright as the middle at x = 640.
    for (const auto y : { 80.0f, 200.0f, 380.0f })
    {
        SCOPED_TRACE ("row " + std::to_string (y));
        EXPECT_GT (meanLumaAround (fascia, { 1268.0f, y }), 1.4f * meanLumaAround (fascia, { 640.0f, y }));
    }
}

TEST_F (FasciaArtwork, ScrewHeadsAreBrighterThanThePlateAroundThem)
{
    // The panel is 1280 by 540 units, half the 2560 by 1080 fascia, so 1255 and 515 put each screw
    // 25 units in from its corner.
    const PanelPoint screws[] = { { 25.0f, 25.0f }, { 1255.0f, 25.0f }, { 25.0f, 515.0f }, { 1255.0f, 515.0f } };
    for (const auto& s : screws)
    {
        SCOPED_TRACE ("screw at (" + std::to_string (s.x) + ", " + std::to_string (s.y) + ")");
        // The head between its dark socket and its edge (radius 10.5 px), against the plate beyond it.
        const auto head = meanLumaInRing (fascia, 2.0f * s.x, 2.0f * s.y, 5.0f, 8.0f);
        // This ring lies beyond the head's 10.5 px edge, so it samples only plate.
        const auto plate = meanLumaInRing (fascia, 2.0f * s.x, 2.0f * s.y, 16.0f, 20.0f);
        // The head ring's mean luma must exceed 1.5 times the plate ring's.
        EXPECT_GT (head, 1.5f * plate);
    }
}

class KnobArtwork : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (knob.isValid()); }

    /** The knob drawn into an empty 256 x 256 picture, rotated by `angle` about its centre. */
    juce::Image rotated (double angle) const
    {
        juce::Image out (juce::Image::ARGB, 256, 256, true);
        {
            juce::Graphics g (out);
            g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
            g.drawImageTransformed (knob, juce::AffineTransform::rotation (static_cast<float> (angle), 128.0f, 128.0f));
        }
        return out;
    }

    // Centre of the 256 by 256 knob picture, in pixels.
    static constexpr double centre = 128.0;
    static constexpr double pointerRadius = 68.0; // the pointer bar runs from radius 56 to 80

    const juce::Image knob = knobImage();
};

// The knob's outer edge is left untested: corners and four radii between 104.5 and 125, at 32
// angles 11.25 degrees apart, must all be fully transparent.
TEST_F (KnobArtwork, TransparentInTheCornersAndBeyondRadius104)
{
    const int corners[][2] = { { 0, 0 }, { 255, 0 }, { 0, 255 }, { 255, 255 } };
    for (const auto& corner : corners)
        EXPECT_EQ (knob.getPixelAt (corner[0], corner[1]).getAlpha(), 0) << "corner " << corner[0] << ", " << corner[1];

    for (int k = 0; k < 32; ++k)
        for (const auto r : { 104.5, 108.0, 115.0, 125.0 })
            EXPECT_EQ (atPolar (knob, centre, centre, r, k * pi / 16.0).getAlpha(), 0) << "radius " << r << ", step " << k;
}

TEST_F (KnobArtwork, OpaqueAtItsCentreAndAcrossItsBody)
{
    // The centre, and every sample at radii 30, 68 and 100 at 32 angles, must be fully opaque.
    EXPECT_EQ (knob.getPixelAt (128, 128).getAlpha(), 255);
    for (int k = 0; k < 32; ++k)
        for (const auto r : { 30.0, 68.0, 100.0 })
            EXPECT_EQ (atPolar (knob, centre, centre, r, k * pi / 16.0).getAlpha(), 255) << "radius " << r << ", step " << k;
}

TEST_F (KnobArtwork, PointerBarIsLightAtTwelveOClockAndTheBodyDarkElsewhere)
{
    // Samples a strip 4 pixels wide straight above the centre, from y = 50 to 70, which is 58 to
    // 78 pixels out and inside the bar.
    for (int y = 50; y <= 70; y += 4)
        for (int x = 126; x <= 129; ++x)
            EXPECT_GT (luma (knob.getPixelAt (x, y)), 150.0f) << "pointer pixel " << x << ", " << y;

    // Steps start at 1 so the pointer at 0 is skipped; the other 15 samples at 22.5-degree spacing
    // must all be dark.
    for (int k = 1; k < 16; ++k)
    {
        const auto body = atPolar (knob, centre, centre, pointerRadius, k * pi / 8.0);
        EXPECT_LT (body.getRed(), 60) << "step " << k;
        EXPECT_LT (body.getGreen(), 60) << "step " << k;
        EXPECT_LT (body.getBlue(), 60) << "step " << k;
    }
}

TEST_F (KnobArtwork, RotatingThePicturePointsItWhereTheKnobRangeEnds)
{
    struct Case
    {
        const char* name;
        double rotation;
        int pointerEighth; // where the pointer should be, in eighths of a turn clockwise from twelve o'clock
    };
    // 1.25 pi is 225 degrees, which is five eighths. 2.75 pi is 495 degrees, which wraps to 135
    // degrees and so to three eighths.
    const Case cases[] = { { "unrotated: twelve o'clock", 0.0, 0 },
                           { "1.25 pi: seven-thirty", 1.25 * pi, 5 },
                           { "2.75 pi: half past four", 2.75 * pi, 3 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto image = rotated (c.rotation);
        for (int eighth = 0; eighth < 8; ++eighth)
        {
            // Exactly one of the eight samples at the pointer radius must be light, and the other
            // seven dark.
            const auto lightness = luma (atPolar (image, centre, centre, pointerRadius, eighth * pi / 4.0));
            if (eighth == c.pointerEighth)
                EXPECT_GT (lightness, 150.0f) << "pointer missing at eighth " << eighth;
            else
                EXPECT_LT (lightness, 60.0f) << "light at eighth " << eighth;
        }
    }
}
