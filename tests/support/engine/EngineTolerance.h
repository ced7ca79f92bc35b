#pragma once

namespace vedura::golden
{

/** How far the fast engine's output may lie from the reference's, absolute, on
    a full scale of 1.0 (double path). The one tolerance every comparison uses. */
inline constexpr double fastEngineTolerance = 1.0e-7;

} // namespace vedura::golden
