// Small value types shared by the artwork renderer: a 3-vector used for
// positions, normals and linear RGB colours, a 2-D grid of cells, and the
// scalar helpers every feature profile is built from.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace artwork
{

struct Vec3
{
    float x = 0.0f, y = 0.0f, z = 0.0f;

    Vec3 operator+ (Vec3 o) const { return { x + o.x, y + o.y, z + o.z }; }
    Vec3 operator- (Vec3 o) const { return { x - o.x, y - o.y, z - o.z }; }
    Vec3 operator* (Vec3 o) const { return { x * o.x, y * o.y, z * o.z }; }
    Vec3 operator* (float s) const { return { x * s, y * s, z * s }; }
    Vec3& operator+= (Vec3 o) { x += o.x; y += o.y; z += o.z; return *this; }
};

/** Linear-light RGB, 0 = black, 1 = white. */
using Rgb = Vec3;

inline float dot (Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float length (Vec3 v) { return std::sqrt (dot (v, v)); }
inline Vec3 normalise (Vec3 v) { return v * (1.0f / length (v)); }

inline float clamp01 (float v) { return std::clamp (v, 0.0f, 1.0f); }
inline float mix (float a, float b, float t) { return a + (b - a) * t; }
inline Rgb mix (Rgb a, Rgb b, float t) { return a + (b - a) * t; }

/** Hermite step: 0 below e0, 1 above e1, smooth in between (e0 may exceed e1). */
inline float smoothstep (float e0, float e1, float v)
{
    const auto t = clamp01 ((v - e0) / (e1 - e0));
    return t * t * (3.0f - 2.0f * t);
}

/** Coverage of a pixel by a shape, from the signed distance of its centre
    (negative inside): a one-pixel-wide linear ramp, the usual box-filter estimate. */
inline float coverage (float signedDistance) { return clamp01 (0.5f - signedDistance); }

/** Signed distance from p to a rectangle [x0, x1] x [y0, y1] with corners rounded
    by radius, negative inside. */
inline float roundedRectDistance (float px, float py, float x0, float y0, float x1, float y1, float radius)
{
    const auto cx = 0.5f * (x0 + x1), cy = 0.5f * (y0 + y1);
    const auto qx = std::abs (px - cx) - (0.5f * (x1 - x0) - radius);
    const auto qy = std::abs (py - cy) - (0.5f * (y1 - y0) - radius);
    const auto outside = std::hypot (std::max (qx, 0.0f), std::max (qy, 0.0f));
    return outside + std::min (std::max (qx, qy), 0.0f) - radius;
}

/** Converts a linear-light value to an 8-bit sRGB code. */
inline std::uint8_t toSrgb8 (float linear)
{
    const auto v = clamp01 (linear);
    const auto s = v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow (v, 1.0f / 2.4f) - 0.055f;
    return static_cast<std::uint8_t> (std::lround (s * 255.0f));
}

/** Converts an 8-bit sRGB code (as a float 0..255) to linear light. */
inline float fromSrgb8 (float code)
{
    const auto s = code / 255.0f;
    return s <= 0.04045f ? s / 12.92f : std::pow ((s + 0.055f) / 1.055f, 2.4f);
}

inline Rgb fromSrgb8 (float r, float g, float b) { return { fromSrgb8 (r), fromSrgb8 (g), fromSrgb8 (b) }; }

/** A width x height grid of cells, row-major; cell (x, y) covers the pixel
    square [x, x + 1) x [y, y + 1), so its centre is (x + 0.5, y + 0.5). */
template <typename Cell>
struct Grid
{
    int width = 0, height = 0;
    std::vector<Cell> cells;

    Grid (int w, int h, Cell fill = {}) : width (w), height (h), cells (static_cast<size_t> (w) * static_cast<size_t> (h), fill) {}

    Cell& at (int x, int y) { return cells[static_cast<size_t> (y) * static_cast<size_t> (width) + static_cast<size_t> (x)]; }
    const Cell& at (int x, int y) const { return cells[static_cast<size_t> (y) * static_cast<size_t> (width) + static_cast<size_t> (x)]; }

    /** The cell at (x, y) with coordinates clamped to the grid: edges extend outwards. */
    const Cell& clampedAt (int x, int y) const { return at (std::clamp (x, 0, width - 1), std::clamp (y, 0, height - 1)); }
};

using Field = Grid<float>;

/** Calls f (x, y, px, py) for every cell of the grid inside [x0, x1) x [y0, y1)
    (clipped to the grid), with (px, py) the cell's centre. */
template <typename Cell, typename Fn>
void forEachCell (Grid<Cell>& grid, float x0, float y0, float x1, float y1, Fn&& f)
{
    const auto ix0 = std::max (0, static_cast<int> (std::floor (x0)));
    const auto iy0 = std::max (0, static_cast<int> (std::floor (y0)));
    const auto ix1 = std::min (grid.width, static_cast<int> (std::ceil (x1)));
    const auto iy1 = std::min (grid.height, static_cast<int> (std::ceil (y1)));
    for (int y = iy0; y < iy1; ++y)
        for (int x = ix0; x < ix1; ++x)
            f (x, y, static_cast<float> (x) + 0.5f, static_cast<float> (y) + 0.5f);
}

} // namespace artwork
