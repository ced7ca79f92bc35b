/*
 * Derives from a height field what the lighting needs: per-pixel material blending, normals from
 * central differences, shading inputs for ambient occlusion and soft shadows. `boxBlur` averages
 * over a square window using a summed-area table. `ambientOcclusion` calls it at three radii and
 * measures how far each pixel sits below those averages. `softShadow` marches a ray from every
 * pixel towards the light, reading heights between cells through `sampleBilinear`. Every function
 * takes its inputs by const reference and returns a new field.
 */
#include "HeightField.h"

#include <algorithm>
#include <cmath>

namespace artwork
{

void Surface::paint (int x, int y, const Material& m, float c)
{
    // Zero or negative coverage leaves the cell exactly as it was.
    if (c <= 0.0f)
        return;
    auto& cell = material.at (x, y);
    cell.albedo = mix (cell.albedo, m.albedo, c);
    cell.specular = mix (cell.specular, m.specular, c);
    cell.gloss = mix (cell.gloss, m.gloss, c);
    cell.grain = mix (cell.grain, m.grain, c);
    cell.glow = mix (cell.glow, m.glow, c);
}

// Slopes come from the neighbours on each side, with border pixels reading clamped neighbours;
// heights rising one pixel per pixel to the right give dx = 1 and the normal (-1, 0, 1)
// normalised, tilted towards lower x.
Vec3 normalAt (const Field& height, int x, int y)
{
    const auto dx = 0.5f * (height.clampedAt (x + 1, y) - height.clampedAt (x - 1, y));
    const auto dy = 0.5f * (height.clampedAt (x, y + 1) - height.clampedAt (x, y - 1));
    return normalise ({ -dx, -dy, 1.0f });
}

Field boxBlur (const Field& field, int radius)
{
    // Summed-area table in double precision, one row and column of zeros in front.
    const auto w = field.width, h = field.height;
    // The extra leading row and column of zeros make table(x, y) the sum of all cells left of x
    // and above y, so windows touching the top or left edge need no special case.
    Grid<double> table (w + 1, h + 1, 0.0);
    for (int y = 0; y < h; ++y)
    {
        double rowSum = 0.0;
        for (int x = 0; x < w; ++x)
        {
            rowSum += field.at (x, y);
            // Each entry is this row's running sum plus the entry directly above.
            table.at (x + 1, y + 1) = table.at (x + 1, y) + rowSum;
        }
    }

    Field out (w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            // The window is clipped to the grid, and the divisor below is the clipped area, so at
            // corner (0, 0) with radius 3 the mean is over 4 x 4 = 16 cells.
            const auto x0 = std::max (0, x - radius), x1 = std::min (w, x + radius + 1);
            const auto y0 = std::max (0, y - radius), y1 = std::min (h, y + radius + 1);
            // Inclusion-exclusion of the four table corners gives the window's sum.
            const auto sum = table.at (x1, y1) - table.at (x0, y1) - table.at (x1, y0) + table.at (x0, y0);
            out.at (x, y) = static_cast<float> (sum / static_cast<double> ((x1 - x0) * (y1 - y0)));
        }
    return out;
}

Field ambientOcclusion (const Field& height, float strength)
{
    struct Scale { int radius; float weight; };
    // The weights add up to 1, so depth is a weighted mean over the three scales.
    constexpr Scale scales[] = { { 3, 0.45f }, { 10, 0.35f }, { 30, 0.2f } };

    Field depthBelowSurroundings (height.width, height.height, 0.0f);
    for (const auto& scale : scales)
    {
        const auto blurred = boxBlur (height, scale.radius);
        for (size_t i = 0; i < height.cells.size(); ++i)
            depthBelowSurroundings.cells[i] += scale.weight * std::max (0.0f, blurred.cells[i] - height.cells[i]);
    }

    Field open (height.width, height.height);
    for (size_t i = 0; i < open.cells.size(); ++i)
        open.cells[i] = std::exp (-strength * depthBelowSurroundings.cells[i]);
    return open;
}

static float sampleBilinear (const Field& field, float px, float py)
{
    // (px, py) in pixel-centre coordinates: cell (x, y) sits at (x + 0.5, y + 0.5).
    const auto fx = px - 0.5f, fy = py - 0.5f;
    // Floor rather than truncation keeps negative coordinates in the correct cell; px = 3.0 gives
    // fx = 2.5, x0 = 2 and tx = 0.5, an even blend of cells 2 and 3.
    const auto x0 = static_cast<int> (std::floor (fx)), y0 = static_cast<int> (std::floor (fy));
    const auto tx = fx - static_cast<float> (x0), ty = fy - static_cast<float> (y0);
    const auto top = mix (field.clampedAt (x0, y0), field.clampedAt (x0 + 1, y0), tx);
    const auto bottom = mix (field.clampedAt (x0, y0 + 1), field.clampedAt (x0 + 1, y0 + 1), tx);
    return mix (top, bottom, ty);
}

Field softShadow (const Field& height, Vec3 towardsLight, float softness, float maxDistance)
{
    const auto planar = std::hypot (towardsLight.x, towardsLight.y);
    // The step is the light direction projected onto the picture plane and scaled to one pixel, so
    // t counts pixels travelled.
    const auto stepX = towardsLight.x / planar, stepY = towardsLight.y / planar;
    const auto rise = towardsLight.z / planar; // ray height gained per pixel travelled
    // The tallest height bounds every sample, which is what the loop's early exit compares
    // against.
    const auto highest = *std::max_element (height.cells.begin(), height.cells.end());

    Field visible (height.width, height.height, 1.0f);
    for (int y = 0; y < height.height; ++y)
        for (int x = 0; x < height.width; ++x)
        {
            const auto px = static_cast<float> (x) + 0.5f, py = static_cast<float> (y) + 0.5f;
            const auto start = height.at (x, y);
            auto visibility = 1.0f;
            // Steps grow with distance: fine near the pixel, where shadows are sharp.
            // Once the ray clears the highest point by its penumbra width, nothing further can dim it.
            for (float t = 1.0f; t <= maxDistance && visibility > 0.0f && start + (rise - softness) * t < highest; t += 0.5f + 0.05f * t)
            {
                // Dividing clearance by softness * t widens the penumbra linearly with distance;
                // the loop's exit condition holds until this ratio can no longer fall below 1.
                // Steps grow by 0.5 + 0.05 t: 0.55 at t = 1 and 1.0 at t = 10.
                const auto clearance = start + rise * t - sampleBilinear (height, px + stepX * t, py + stepY * t);
                visibility = std::min (visibility, clearance / (softness * t));
            }
            // Visibility goes negative when a sample lies above the ray; smoothstep clamps it into
            // 0..1.
            visible.at (x, y) = smoothstep (0.0f, 1.0f, visibility);
        }
    return visible;
}

} // namespace artwork
