// Lighting of a height-field surface seen straight from the front (viewer
// along +z, orthographic): point lights with inverse-square falloff giving
// diffuse and Blinn-Phong glossy reflection, a glossy-only reflector, and an
// ambient term scaled by occlusion.
#pragma once

#include "HeightField.h"

#include <vector>

namespace artwork
{

/** A lamp: its irradiance on a surface facing it at distance d is
    intensity x (1000 / d)^2, positions in pixels. `glossScale` multiplies the
    materials' gloss exponents for this lamp: a small lamp gives tight
    highlights (above 1), a large softbox broad sheens (below 1). */
struct PointLight
{
    Vec3 position;
    Rgb intensity;
    float glossScale = 1.0f;
};

/** A large, distant reflector (a card or softbox far away) that shows only in
    glossy reflection, so it lights edges that turn towards it. */
struct Reflector
{
    Vec3 direction; // unit vector from the surface towards the reflector
    Rgb intensity;
    float gloss = 30.0f;
};

struct Lighting
{
    PointLight key;                 // the only lamp that casts shadows
    std::vector<PointLight> fills;
    Reflector lowLeft, lowRight;
    Rgb ambient;
};

/** Linear colour of one surface point. `keyVisible` is the key light's shadow
    visibility, `open` the ambient occlusion (both 0..1). */
Rgb shadePoint (const Material& material, Vec3 position, Vec3 normal, float keyVisible, float open, const Lighting& lighting);

/** Shades every pixel of a surface. */
Grid<Rgb> shadeSurface (const Surface& surface, const Lighting& lighting, const Field& keyVisible, const Field& open);

} // namespace artwork
