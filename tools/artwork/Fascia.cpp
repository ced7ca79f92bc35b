// The fascia is modelled as one height field with a material per pixel:
// the plate with its machined outline and rolled bevel, an engraved rule,
// five turned knob wells, four domed screws, the meter window and the
// recessed bottom strip. It is lit by a key lamp high at the upper left (the
// only lamp that casts shadows), a tall strip softbox beyond the right edge
// (which lights the right third and lays a broad sheen on it), two low
// reflectors that glint on edges turned down-left and down-right, and
// occluded ambient light; grain and anodising variation come last.
#include "Fascia.h"

#include "HeightField.h"
#include "Noise.h"
#include "Shading.h"

#include <array>
#include <cmath>

namespace artwork
{

namespace
{
    constexpr float pi = 3.14159265f;

    // ---- materials (linear albedo, glossy strength, gloss exponent, grain) ----
    const auto anodisedPlate = makeMaterial ({ 0.0310f, 0.0515f, 0.0720f }, 0.12f, 24.0f, 0.045f);
    const auto plateBevel = makeMaterial ({ 0.0120f, 0.0180f, 0.0240f }, 0.05f, 16.0f, 0.03f);
    const auto machinedEdge = makeMaterial ({ 0.200f, 0.215f, 0.225f }, 0.60f, 40.0f, 0.03f);
    const auto engraving = makeMaterial ({ 0.0060f, 0.0080f, 0.0100f }, 0.02f, 8.0f, 0.0f);
    const auto wellFloor = makeMaterial ({ 0.0165f, 0.0198f, 0.0218f }, 0.01f, 12.0f, 0.03f);
    const auto wellRim = makeMaterial ({ 0.120f, 0.130f, 0.138f }, 0.90f, 50.0f, 0.0f);
    const auto wellGroove = makeMaterial ({ 0.0060f, 0.0080f, 0.0100f }, 0.004f, 10.0f, 0.02f);
    const auto screwHead = makeMaterial ({ 0.330f, 0.340f, 0.345f }, 0.90f, 60.0f, 0.0f);
    const auto screwSocket = makeMaterial ({ 0.0050f, 0.0055f, 0.0060f }, 0.02f, 8.0f, 0.0f);
    const auto bezelBlack = makeMaterial ({ 0.0090f, 0.0095f, 0.0105f }, 0.30f, 90.0f, 0.0f);
    const auto bezelInlay = makeMaterial ({ 0.160f, 0.166f, 0.170f }, 0.90f, 45.0f, 0.0f);
    const auto innerBorder = makeMaterial ({ 0.0040f, 0.0045f, 0.0050f }, 0.05f, 10.0f, 0.0f);
    // The meter face is lit from outside and, more evenly, by the meter lamp behind the bezel.
    const Material meterFace { .albedo = { 0.350f, 0.366f, 0.322f }, .specular = 0.03f, .gloss = 8.0f, .grain = 0.012f, .glow = { 0.262f, 0.274f, 0.246f } };
    const auto stripFloor = makeMaterial ({ 0.0120f, 0.0190f, 0.0245f }, 0.012f, 20.0f, 0.03f);
    const auto stripLip = makeMaterial ({ 0.300f, 0.320f, 0.330f }, 0.80f, 40.0f, 0.0f);
    const auto stripGasket = makeMaterial ({ 0.0030f, 0.0035f, 0.0040f }, 0.02f, 8.0f, 0.0f);

    // ---- geometry, in artwork pixels (pixel (x, y) covers [x, x + 1) x [y, y + 1)) ----
    struct Box
    {
        float x0, y0, x1, y1, cornerRadius;
        float distance (float px, float py) const { return roundedRectDistance (px, py, x0, y0, x1, y1, cornerRadius); }
    };

    struct Point
    {
        float x, y;
    };

    constexpr float outlineWidth = 2.0f;     // light machined outline at the very edge
    constexpr float bevelEnd = 14.0f;        // the rolled bevel runs from the outline to here
    constexpr float bevelDrop = 6.0f;        // how far the plate falls across the bevel

    constexpr std::array<Point, 4> screwCentres { { { 50.0f, 50.0f }, { 2510.0f, 50.0f }, { 50.0f, 1030.0f }, { 2510.0f, 1030.0f } } };
    constexpr float screwRadius = 10.5f;

    constexpr Box engravedLine { 98.0f, 222.0f, 2462.0f, 224.0f, 1.0f };

    constexpr int wellCount = 5;
    constexpr Point firstWellCentre { 260.0f, 524.0f };
    constexpr float wellSpacing = 368.0f;
    constexpr float wellRadius = 126.0f;     // edge of the recess; the light rim runs to wellRimOuter
    constexpr float wellRimOuter = 130.0f;
    constexpr float grooveInner = 131.0f, grooveOuter = 137.0f;
    constexpr float wellDepth = 12.0f;

    constexpr Box meterBezel { 1948.0f, 279.0f, 2444.0f, 722.0f, 28.0f };
    constexpr Box meterInlayCentreLine { 1965.5f, 296.5f, 2426.5f, 703.5f, 16.0f };
    constexpr float meterInlayHalfWidth = 2.5f;
    constexpr Box meterFaceBox { 1980.0f, 310.0f, 2412.0f, 690.0f, 3.0f };
    constexpr float bezelHeight = 4.0f, faceDepth = 2.0f;

    constexpr Box bottomStrip { 96.0f, 836.0f, 2463.0f, 1008.0f, 5.0f };
    constexpr float stripDepth = 6.0f;

    // ---- lighting ----
    Lighting studioLighting()
    {
        Lighting l;
        l.key = { { -500.0f, -600.0f, 2400.0f }, { 4.5f, 4.5f, 4.5f }, 4.0f };
        // A tall strip softbox beyond the right edge, as a column of lamps.
        constexpr int stripLamps = 9;
        for (int i = 0; i < stripLamps; ++i)
        {
            const auto y = -300.0f + 1700.0f * static_cast<float> (i) / (stripLamps - 1);
            l.fills.push_back ({ { 3050.0f, y, 1100.0f }, Rgb { 1.0f, 1.0f, 0.9f } * (2.45f / stripLamps), 1.0f });
        }
        l.lowLeft = { normalise ({ -0.5f, 0.5f, 0.70f }), { 3.0f, 3.0f, 3.0f }, 60.0f };
        l.lowRight = { normalise ({ 0.5f, 0.5f, 0.70f }), { 3.0f, 3.0f, 3.0f }, 60.0f };
        l.ambient = { 0.08f, 0.08f, 0.085f };
        return l;
    }

    /** Direction of the key lamp seen from the middle of the plate, for its shadows. */
    Vec3 keyShadowDirection (const Lighting& l)
    {
        return normalise (l.key.position - Vec3 { 0.5f * fascia::width, 0.5f * fascia::height, 0.0f });
    }

    /** A smooth bump across a band: 1 at its centre, 0 at +-halfWidth and beyond. */
    float bump (float offset, float halfWidth)
    {
        const auto t = clamp01 (1.0f - (offset / halfWidth) * (offset / halfWidth));
        return std::sqrt (t);
    }

    /** Coverage of the ring inner..outer at radius r. */
    float ringCoverage (float r, float inner, float outer)
    {
        return coverage (std::max (inner - r, r - outer));
    }

    /** Signed distance to a regular hexagon with inradius `inradius`, rotated by `angle`. */
    float hexagonDistance (float dx, float dy, float inradius, float angle)
    {
        const auto c = std::cos (angle), s = std::sin (angle);
        auto x = std::abs (c * dx + s * dy), y = std::abs (-s * dx + c * dy);
        constexpr float kx = -0.8660254f, ky = 0.5f, kz = 0.57735027f;
        const auto fold = 2.0f * std::min (kx * x + ky * y, 0.0f);
        x -= fold * kx;
        y -= fold * ky;
        x -= std::clamp (x, -kz * inradius, kz * inradius);
        y -= inradius;
        return std::hypot (x, y) * (y < 0.0f ? -1.0f : 1.0f);
    }

    // ---- features ----

    /** The 2-pixel machined outline, then a rolled bevel falling towards the edge. */
    void addPlateEdge (Surface& s)
    {
        forEachCell (s.height, 0.0f, 0.0f, fascia::width, fascia::height, [&] (int x, int y, float px, float py)
        {
            const auto e = std::min (std::min (px, py), std::min (fascia::width - px, fascia::height - py));
            if (e >= bevelEnd + 2.0f)
                return;
            const auto across = clamp01 ((e - outlineWidth) / (bevelEnd - outlineWidth));
            auto h = -bevelDrop * (1.0f - across) * (1.0f - across);
            if (e < outlineWidth)
                h += 0.8f * std::sin (pi * e / outlineWidth);
            s.height.at (x, y) = h;
            s.paint (x, y, plateBevel, smoothstep (bevelEnd + 1.0f, bevelEnd - 3.0f, e));
            s.paint (x, y, machinedEdge, coverage (e - outlineWidth));
        });
    }

    /** The engraved rule under the header: a shallow cut, dark at its bottom. */
    void addEngravedLine (Surface& s)
    {
        const auto& b = engravedLine;
        forEachCell (s.height, b.x0 - 3.0f, b.y0 - 3.0f, b.x1 + 3.0f, b.y1 + 3.0f, [&] (int x, int y, float px, float py)
        {
            const auto d = b.distance (px, py);
            s.height.at (x, y) = -1.5f * smoothstep (0.8f, -0.6f, d);
            s.paint (x, y, engraving, coverage (d));
        });
    }

    /** A turned recess for a knob: flat dark floor, a wall up to a bright turned
        rim bead, then a narrow groove before the plate. */
    void addKnobWell (Surface& s, Point c)
    {
        const auto reach = grooveOuter + 2.0f;
        forEachCell (s.height, c.x - reach, c.y - reach, c.x + reach, c.y + reach, [&] (int x, int y, float px, float py)
        {
            const auto r = std::hypot (px - c.x, py - c.y);
            if (r > reach)
                return;

            float h = 0.0f;
            if (r < wellRadius)
                h = -wellDepth * (1.0f - smoothstep (wellRadius - 6.0f, wellRadius, r));
            else if (r < wellRimOuter)
                h = 1.0f * std::sin (pi * (r - wellRadius) / (wellRimOuter - wellRadius));
            else if (r > grooveInner && r < grooveOuter)
                h = -2.5f * std::sin (pi * (r - grooveInner) / (grooveOuter - grooveInner));
            s.height.at (x, y) = h;

            s.paint (x, y, wellFloor, coverage (r - wellRadius));
            s.paint (x, y, wellRim, ringCoverage (r, wellRadius, wellRimOuter));
            s.paint (x, y, wellGroove, ringCoverage (r, grooveInner, grooveOuter));
        });
    }

    /** A domed screw head with a hexagon socket, sitting in a slight countersink. */
    void addScrew (Surface& s, Point c, float socketAngle)
    {
        const auto reach = screwRadius + 3.0f;
        forEachCell (s.height, c.x - reach, c.y - reach, c.x + reach, c.y + reach, [&] (int x, int y, float px, float py)
        {
            const auto dx = px - c.x, dy = py - c.y;
            const auto r = std::hypot (dx, dy);
            if (r > reach)
                return;

            const auto socket = hexagonDistance (dx, dy, 3.2f, socketAngle);
            float h;
            if (r < screwRadius)
                h = 0.5f + 2.8f * std::sqrt (1.0f - (r / screwRadius) * (r / screwRadius)) - 2.2f * smoothstep (0.6f, -0.6f, socket);
            else
                h = -0.8f * std::sin (pi * clamp01 ((r - screwRadius) / 2.0f));
            s.height.at (x, y) = h;

            s.paint (x, y, plateBevel, ringCoverage (r, screwRadius, screwRadius + 1.5f));
            s.paint (x, y, screwHead, coverage (r - screwRadius));
            s.paint (x, y, screwSocket, coverage (socket));
        });
    }

    /** Relative brightness of the meter lamp on the face: strongest low in the
        middle, where the lamp sits behind the bezel, about 10 % less in the top corners. */
    float meterLampFalloff (float px, float py)
    {
        const auto& f = meterFaceBox;
        const auto dx = (px - 0.5f * (f.x0 + f.x1)) / (f.x1 - f.x0);
        const auto dy = (py - f.y1) / (f.y1 - f.y0);
        return 0.92f + 0.12f * std::exp (-3.0f * (dx * dx + dy * dy));
    }

    /** The meter window: a raised black bezel with rounded corners and a thin
        silver inlay, a dark chamfered inner border and the recessed cream face. */
    void addMeterWindow (Surface& s)
    {
        const auto& b = meterBezel;
        forEachCell (s.height, b.x0 - 4.0f, b.y0 - 4.0f, b.x1 + 4.0f, b.y1 + 4.0f, [&] (int x, int y, float px, float py)
        {
            const auto dBezel = b.distance (px, py);
            const auto dInlay = std::abs (meterInlayCentreLine.distance (px, py)) - meterInlayHalfWidth;
            const auto dFace = meterFaceBox.distance (px, py);

            auto h = bezelHeight * smoothstep (0.5f, -6.0f, dBezel);
            h += 0.8f * smoothstep (0.5f, -1.5f, dInlay);
            if (dFace < 6.0f)
                h = std::min (h, -faceDepth + (bezelHeight + faceDepth) * smoothstep (0.0f, 6.0f, dFace));
            s.height.at (x, y) = h;

            s.paint (x, y, bezelBlack, coverage (dBezel));
            s.paint (x, y, innerBorder, coverage (dFace - 11.5f));
            s.paint (x, y, bezelInlay, coverage (dInlay));
            auto face = meterFace;
            face.glow = face.glow * meterLampFalloff (px, py);
            s.paint (x, y, face, coverage (dFace));
        });
    }

    /** The recessed bottom strip: a polished lip along its top edge, a dark
        floor, and a dark seal line where the floor meets the bottom wall. */
    void addBottomStrip (Surface& s)
    {
        const auto& b = bottomStrip;
        forEachCell (s.height, b.x0 - 4.0f, b.y0 - 4.0f, b.x1 + 4.0f, b.y1 + 4.0f, [&] (int x, int y, float px, float py)
        {
            const auto d = b.distance (px, py);
            const auto nearTop = smoothstep (b.y0 + 30.0f, b.y0 + 10.0f, py);
            const auto nearBottom = smoothstep (b.y1 - 30.0f, b.y1 - 10.0f, py);

            auto h = -stripDepth * smoothstep (-1.5f, -4.0f, d);
            h += nearTop * 1.1f * bump (d + 0.5f, 1.6f);
            h -= nearBottom * 1.0f * bump (d + 3.0f, 2.0f);
            s.height.at (x, y) = h;

            s.paint (x, y, stripFloor, coverage (d));
            s.paint (x, y, stripLip, nearTop * coverage (std::abs (d + 0.5f) - 1.3f));
            s.paint (x, y, stripGasket, nearBottom * coverage (std::abs (d + 2.0f) - 1.6f));
        });
    }

    /** Fine grain (isotropic speckle plus faint horizontal brushing) and slow
        anodising colour drift, scaled by each material's grain; the same speckle
        roughens the height a little so highlights break up. */
    void addGrainAndAnodising (Surface& s)
    {
        forEachCell (s.height, 0.0f, 0.0f, fascia::width, fascia::height, [&] (int x, int y, float px, float py)
        {
            auto& m = s.material.at (x, y);
            if (m.grain <= 0.0f)
                return;
            const auto speckle = hashGauss (x, y, 11u);
            const auto brushing = valueNoise (px / 140.0f, py / 0.9f, 23u);
            const auto grain = 1.0f + m.grain * (0.8f * speckle + 0.45f * brushing);
            const Rgb drift { 1.0f + 0.020f * fractalNoise (px, py, 700.0f, 3, 31u),
                              1.0f + 0.016f * fractalNoise (px, py, 700.0f, 3, 37u),
                              1.0f + 0.030f * fractalNoise (px, py, 700.0f, 3, 41u) };
            m.albedo = m.albedo * drift * grain;
            s.height.at (x, y) += 0.5f * m.grain * hashGauss (x, y, 53u);
        });
    }

    Surface buildFasciaSurface()
    {
        Surface s (fascia::width, fascia::height, anodisedPlate);
        addPlateEdge (s);
        addEngravedLine (s);
        for (int i = 0; i < wellCount; ++i)
            addKnobWell (s, { firstWellCentre.x + wellSpacing * static_cast<float> (i), firstWellCentre.y });
        for (size_t i = 0; i < screwCentres.size(); ++i)
            addScrew (s, screwCentres[i], 0.4f + 0.7f * static_cast<float> (i));
        addMeterWindow (s);
        addBottomStrip (s);
        return s;
    }
} // namespace

RgbaImage renderFascia()
{
    auto surface = buildFasciaSurface();
    const auto lighting = studioLighting();
    const auto open = ambientOcclusion (surface.height, 0.35f);
    const auto keyVisible = softShadow (surface.height, keyShadowDirection (lighting), 0.08f, 40.0f);
    addGrainAndAnodising (surface);
    const auto linear = shadeSurface (surface, lighting, keyVisible, open);

    RgbaImage image (fascia::width, fascia::height);
    for (int y = 0; y < fascia::height; ++y)
        for (int x = 0; x < fascia::width; ++x)
        {
            const auto c = linear.at (x, y);
            auto* p = image.at (x, y);
            p[0] = toSrgb8 (c.x);
            p[1] = toSrgb8 (c.y);
            p[2] = toSrgb8 (c.z);
            p[3] = 255;
        }
    return image;
}

} // namespace artwork
