/*
 * Turns a height-field surface into linear RGB one pixel at a time. shadeSurface builds a 3-D
 * point at each pixel centre, with the stored height as z, takes its normal from normalAt, and
 * passes that pixel's material, key-light visibility and openness to shadePoint. shadePoint adds
 * up glow, ambient light scaled by openness, the key lamp dimmed by its shadow visibility, every
 * fill lamp unshadowed, and the two glossy-only reflectors scaled by openness. The two visibility
 * fields are indexed with the surface's pixel coordinates, so they must match its size.
 */
#include "Shading.h"

#include <algorithm>
#include <cmath>

namespace artwork
{

namespace
{
    // The view is orthographic along -z, so every point sees the viewer in the +z direction; both
    // half-vectors are built from this.
    const Vec3 towardsViewer { 0.0f, 0.0f, 1.0f };

    /** Diffuse plus glossy light from one point lamp; `visible` dims both. */
    Rgb lightFromLamp (const Material& material, const PointLight& lamp, Vec3 position, Vec3 normal, float visible)
    {
        const auto offset = lamp.position - position;
        const auto distance = length (offset);
        const auto towardsLamp = offset * (1.0f / distance);
        const auto facing = std::max (0.0f, dot (normal, towardsLamp));
        // A lamp behind the surface or fully shadowed adds nothing, and returning here also skips
        // the pow below.
        if (facing <= 0.0f || visible <= 0.0f)
            return {};

        // Inverse square with 1000 pixels as the reference distance: a lamp 2000 px away gives
        // (1000 / 2000)^2 = 0.25 of its intensity.
        const auto falloff = (1000.0f / distance) * (1000.0f / distance);
        const auto halfway = normalise (towardsLamp + towardsViewer);
        // Blinn-Phong: the highlight peaks where the normal bisects lamp and viewer, and
        // glossScale tightens or widens the material's exponent for this lamp only.
        const auto glossy = material.specular * std::pow (std::max (0.0f, dot (normal, halfway)), material.gloss * lamp.glossScale);
        // The glossy term is grey, so highlights take the lamp's colour rather than the albedo.
        return lamp.intensity * (falloff * facing * visible) * (material.albedo + Rgb { glossy, glossy, glossy });
    }

    // A reflector has no position, falloff, diffuse part or shadow, only a highlight from a fixed
    // direction.
    Rgb lightFromReflector (const Material& material, const Reflector& reflector, Vec3 normal)
    {
        const auto halfway = normalise (reflector.direction + towardsViewer);
        const auto glossy = material.specular * std::pow (std::max (0.0f, dot (normal, halfway)), reflector.gloss);
        return reflector.intensity * glossy;
    }
} // namespace

Rgb shadePoint (const Material& material, Vec3 position, Vec3 normal, float keyVisible, float open, const Lighting& lighting)
{
    auto colour = material.glow + material.albedo * lighting.ambient * open;
    colour += lightFromLamp (material, lighting.key, position, normal, keyVisible);
    for (const auto& fill : lighting.fills)
        colour += lightFromLamp (material, fill, position, normal, 1.0f);
    // Reflectors are scaled by openness, so occluded creases do not catch them.
    colour += (lightFromReflector (material, lighting.lowLeft, normal) + lightFromReflector (material, lighting.lowRight, normal)) * open;
    return colour;
}

Grid<Rgb> shadeSurface (const Surface& surface, const Lighting& lighting, const Field& keyVisible, const Field& open)
{
    Grid<Rgb> image (surface.width(), surface.rows());
    for (int y = 0; y < surface.rows(); ++y)
        for (int x = 0; x < surface.width(); ++x)
        {
            // Height uses the same pixel units as x and y, so lamp positions and distances share
            // one scale.
            const Vec3 position { static_cast<float> (x) + 0.5f, static_cast<float> (y) + 0.5f, surface.height.at (x, y) };
            image.at (x, y) = shadePoint (surface.material.at (x, y), position, normalAt (surface.height, x, y),
                                          keyVisible.at (x, y), open.at (x, y), lighting);
        }
    return image;
}

} // namespace artwork
