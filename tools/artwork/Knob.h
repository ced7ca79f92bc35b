// The knob picture: a 256 x 256 front view of one knob, pointer at twelve
// o'clock, transparent around it so it can be drawn at any rotation.
#pragma once

#include "PngWriter.h"

namespace artwork
{

namespace knob
{
    constexpr int size = 256;
}

/** Renders the knob; pixels beyond radius 103 from the centre (128, 128) are
    fully transparent. */
RgbaImage renderKnob();

} // namespace artwork
