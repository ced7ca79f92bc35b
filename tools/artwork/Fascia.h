// The front plate picture: a 2560 x 1080 photograph-like render of the
// anodised panel without knobs or printing.
#pragma once

#include "PngWriter.h"

namespace artwork
{

namespace fascia
{
    constexpr int width = 2560;
    constexpr int height = 1080;
}

/** Renders the fascia; every pixel is opaque. */
RgbaImage renderFascia();

} // namespace artwork
