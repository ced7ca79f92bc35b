// The knob is modelled as a height field of a turned, near-black cap: a flat
// top with a faint turned ring, a polished chamfer at its rim and a rounded
// skirt at the edge, with a light pointer inlay at twelve o'clock. It is lit
// by a lamp low on the right (so the chamfer is brightest at three o'clock), a
// weak lamp at the upper left and ambient light. The render is supersampled
// 4 x 4 and averaged down with its coverage, which gives the soft edge.
#include "Knob.h"

#include "HeightField.h"
#include "Noise.h"
#include "Shading.h"

#include <cmath>

namespace artwork
{

namespace
{
    constexpr int oversampling = 4;
    constexpr float centre = 128.0f;        // in output pixels: pixel (x, y) covers [x, x + 1) x [y, y + 1)

    // Radii in output pixels, outwards from the centre.
    constexpr float ringInner = 81.0f, ringOuter = 86.0f;   // faint turned ring on the top
    constexpr float chamferInner = 95.0f, chamferOuter = 98.0f;
    constexpr float edgeSoftInner = 101.0f, edgeSoftOuter = 103.0f;

    constexpr float topHeight = 10.0f;      // heights in output pixels
    constexpr float chamferDrop = 3.0f;

    // Pointer inlay, in output pixels: columns 125..130, rows 48..72.
    constexpr float pointerX0 = 125.0f, pointerX1 = 131.0f, pointerY0 = 48.0f, pointerY1 = 73.0f;

    const auto capBody = makeMaterial ({ 0.0036f, 0.0050f, 0.0062f }, 0.025f, 16.0f, 0.0f);
    const auto capRing = makeMaterial ({ 0.0085f, 0.0100f, 0.0115f }, 0.25f, 40.0f, 0.0f);
    const auto capChamfer = makeMaterial ({ 0.090f, 0.100f, 0.108f }, 0.90f, 36.0f, 0.0f);
    const auto pointerInlay = makeMaterial ({ 0.310f, 0.337f, 0.342f }, 0.20f, 20.0f, 0.0f);

    /** A lamp `distance` output pixels from the knob's centre in `direction`,
        giving the irradiance `irradiance` there. */
    PointLight lampAt (Vec3 direction, float distance, float irradiance)
    {
        const auto d = distance * oversampling;
        const auto scale = irradiance * (d / 1000.0f) * (d / 1000.0f);
        return { Vec3 { centre * oversampling, centre * oversampling, 0.0f } + normalise (direction) * d, { scale, scale, scale } };
    }

    Lighting knobLighting()
    {
        Lighting l;
        l.key = lampAt ({ 0.86f, -0.08f, 0.50f }, 600.0f, 2.6f);
        l.fills = { lampAt ({ -0.55f, -0.60f, 0.58f }, 450.0f, 0.35f) };
        l.lowLeft = {}; // dark on the left: only a faint card low on the right
        l.lowRight = { normalise ({ 0.6f, 0.5f, 0.62f }), { 0.10f, 0.10f, 0.10f }, 30.0f };
        l.ambient = { 0.30f, 0.30f, 0.31f };
        return l;
    }

    /** Height of the cap at radius r (output pixels), before the pointer. */
    float capProfile (float r)
    {
        if (r < chamferInner)
        {
            const auto groove = std::sin (3.14159265f * clamp01 ((r - ringInner) / (ringOuter - ringInner)));
            return topHeight - 0.35f * groove;
        }
        if (r < chamferOuter)
            return topHeight - chamferDrop * (r - chamferInner) / (chamferOuter - chamferInner);
        // Skirt: a quarter round from the chamfer's foot down to the edge.
        const auto t = clamp01 ((r - chamferOuter) / (edgeSoftOuter - chamferOuter));
        return (topHeight - chamferDrop) * std::sqrt (1.0f - t * t);
    }

    struct KnobSurface
    {
        Surface surface;
        Field coverage;
    };

    KnobSurface buildKnobSurface()
    {
        constexpr int n = knob::size * oversampling;
        constexpr float s = oversampling;
        KnobSurface k { Surface (n, n, capBody), Field (n, n, 0.0f) };

        forEachCell (k.surface.height, 0.0f, 0.0f, n, n, [&] (int x, int y, float sx, float sy)
        {
            const auto px = sx / s, py = sy / s; // output-pixel coordinates
            const auto r = std::hypot (px - centre, py - centre);
            k.coverage.at (x, y) = smoothstep (edgeSoftOuter, edgeSoftInner, r);
            if (r >= edgeSoftOuter)
                return;

            const auto pointer = roundedRectDistance (px, py, pointerX0, pointerY0, pointerX1, pointerY1, 1.5f);
            auto h = capProfile (r) + 0.25f * smoothstep (0.3f, -0.6f, pointer);

            // Turned finish: faint concentric tool marks in height and tone.
            const auto turning = valueNoise (r * 0.9f, 0.5f, 7u) + 0.5f * valueNoise (r * 0.25f, 0.5f, 9u);
            h += 0.02f * turning;
            k.surface.height.at (x, y) = h * s;

            auto& m = k.surface.material.at (x, y);
            m.albedo = m.albedo * (1.0f + 0.05f * turning);
            k.surface.paint (x, y, capRing, clamp01 (1.0f - std::abs (r - 0.5f * (ringInner + ringOuter)) / (0.5f * (ringOuter - ringInner))));
            k.surface.paint (x, y, capChamfer, smoothstep (chamferInner - 0.5f, chamferInner + 0.5f, r) * smoothstep (chamferOuter + 0.8f, chamferOuter - 0.2f, r));
            k.surface.paint (x, y, pointerInlay, clamp01 (0.5f - pointer * s));
        });
        return k;
    }
} // namespace

RgbaImage renderKnob()
{
    auto k = buildKnobSurface();
    const auto& surface = k.surface;
    const Field unshadowed (surface.width(), surface.rows(), 1.0f);
    const auto open = ambientOcclusion (surface.height, 0.02f);
    const auto linear = shadeSurface (surface, knobLighting(), unshadowed, open);

    RgbaImage image (knob::size, knob::size);
    for (int y = 0; y < knob::size; ++y)
        for (int x = 0; x < knob::size; ++x)
        {
            // Average the subsamples weighted by coverage, then un-premultiply.
            Rgb sum;
            float weight = 0.0f;
            for (int j = 0; j < oversampling; ++j)
                for (int i = 0; i < oversampling; ++i)
                {
                    const auto sx = x * oversampling + i, sy = y * oversampling + j;
                    const auto a = k.coverage.at (sx, sy);
                    sum += linear.at (sx, sy) * a;
                    weight += a;
                }
            const auto alphaCode = std::lround (weight / static_cast<float> (oversampling * oversampling) * 255.0f);
            if (alphaCode == 0)
                continue; // fully transparent pixels stay 0, 0, 0, 0
            const auto c = sum * (1.0f / weight);
            auto* p = image.at (x, y);
            p[0] = toSrgb8 (c.x);
            p[1] = toSrgb8 (c.y);
            p[2] = toSrgb8 (c.z);
            p[3] = static_cast<std::uint8_t> (alphaCode);
        }
    return image;
}

} // namespace artwork
