// The geometry of a picture: a height field seen straight from the front
// (heights in pixels, positive towards the viewer) with a material per pixel,
// and what the lighting needs from it: normals, ambient occlusion and the
// soft shadow cast towards one light.
#pragma once

#include "Raster.h"

namespace artwork
{

/** How a pixel of surface reflects light. */
struct Material
{
    Rgb albedo;             // linear diffuse reflectance
    float specular = 0.0f;  // strength of the glossy highlight
    float gloss = 8.0f;     // Blinn-Phong exponent: larger is a tighter highlight
    float grain = 0.0f;     // relative amplitude of the fine surface grain
    Rgb glow;               // light the surface gives off itself (a lamp behind it), linear
};

/** A material that gives off no light of its own. */
inline Material makeMaterial (Rgb albedo, float specular, float gloss, float grain)
{
    Material m;
    m.albedo = albedo;
    m.specular = specular;
    m.gloss = gloss;
    m.grain = grain;
    return m;
}

struct Surface
{
    Field height;
    Grid<Material> material;

    Surface (int width, int height, Material base) : height (width, height, 0.0f), material (width, height, base) {}

    int width() const { return height.width; }
    int rows() const { return height.height; }

    /** Blends material m into pixel (x, y) by coverage c (0 keeps, 1 replaces). */
    void paint (int x, int y, const Material& m, float c);
};

/** Unit surface normal at a pixel from central differences of the heights. */
Vec3 normalAt (const Field& height, int x, int y);

/** Mean of the field over a (2 radius + 1)-pixel square around each pixel,
    edges extended. */
Field boxBlur (const Field& field, int radius);

/** Ambient occlusion in 0..1 (1 = open): how far each pixel lies below the
    average of its neighbourhood, at three neighbourhood sizes; `strength`
    scales how quickly depth darkens. */
Field ambientOcclusion (const Field& height, float strength);

/** Visibility in 0..1 of a distant light in direction `towardsLight` (unit
    vector, z > 0): the height field is marched towards the light up to
    maxDistance pixels; `softness` widens the penumbra. */
Field softShadow (const Field& height, Vec3 towardsLight, float softness, float maxDistance);

} // namespace artwork
