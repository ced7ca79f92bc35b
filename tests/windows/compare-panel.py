#!/usr/bin/env python3
"""Finds the panel of a Linux snapshot inside a screen picture and compares them.

    compare-panel.py SCREEN.ppm PANEL.ppm X Y WIDTH HEIGHT

SCREEN.ppm is the whole screen, PANEL.ppm the Linux snapshot of the same state
(binary PPM, P6, 8 bits). X Y WIDTH HEIGHT is the application's window on the
screen: the panel is looked for at its bottom, within 12 pixels of the window's
left, right and bottom edges. Text may be set in another typeface on Windows, so
the pictures are compared by the share of pixels that match (every channel within
TOLERANCE levels) and the mean difference, not pixel for pixel.
Prints the result on one line; exits 1 when the panel does not match.
"""
import sys

# Measured: the panel under Wine against the Linux snapshot, 100.0 % and 0.31
# (the panel's typefaces are its own); two knobs and their values moved, 99.6 %
# and 0.45. A black window, a missing panel or text that is not drawn fails.
TOLERANCE = 24          # levels per channel, 0..255
MIN_MATCHING = 0.99     # share of the panel's pixels within TOLERANCE
MAX_MEAN = 1.5          # mean absolute difference per channel
SEARCH = 12             # pixels from the window's edges


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos) + 1
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    if fields[0] != b"P6" or fields[3] != b"255":
        sys.exit(f"compare-panel: {path} is not an 8-bit binary PPM")
    width, height = int(fields[1]), int(fields[2])
    pixels = data[pos + 1:pos + 1 + width * height * 3]
    if len(pixels) != width * height * 3:
        sys.exit(f"compare-panel: {path} is cut short")
    return width, height, pixels


def compare(screen, panel, left, top, step):
    """(share of matching pixels, mean difference) of the panel placed at left, top."""
    sw, _, sp = screen
    pw, ph, pp = panel
    matching = total = difference = 0
    for y in range(0, ph, step):
        s_row = ((top + y) * sw + left) * 3
        p_row = y * pw * 3
        for x in range(0, pw, step):
            s, p = s_row + x * 3, p_row + x * 3
            d = (abs(sp[s] - pp[p]), abs(sp[s + 1] - pp[p + 1]), abs(sp[s + 2] - pp[p + 2]))
            difference += d[0] + d[1] + d[2]
            matching += max(d) <= TOLERANCE
            total += 1
    return matching / total, difference / (3 * total)


def main():
    if len(sys.argv) != 7:
        sys.exit(__doc__.strip().splitlines()[2])
    screen, panel = read_ppm(sys.argv[1]), read_ppm(sys.argv[2])
    wx, wy, ww, wh = (int(v) for v in sys.argv[3:7])
    sw, sh, _ = screen
    pw, ph, _ = panel
    lefts = range(max(wx, 0), min(wx + SEARCH, sw - pw) + 1)
    tops = range(max(wy + wh - ph - SEARCH, 0), min(wy + wh - ph, sh - ph) + 1)
    if not lefts or not tops:
        print(f"the window ({ww}x{wh} at {wx},{wy}) cannot hold the {pw}x{ph} panel")
        return 1
    # A coarse look at every place, then the best one pixel by pixel.
    best = max(((compare(screen, panel, x, y, 8), x, y) for x in lefts for y in tops))
    (share, mean), x, y = compare(screen, panel, best[1], best[2], 1), best[1], best[2]
    ok = share >= MIN_MATCHING and mean <= MAX_MEAN
    print(f"panel at {x},{y}: {share * 100:.1f} % of pixels within {TOLERANCE} levels "
          f"(at least {MIN_MATCHING * 100:.0f} %), mean difference {mean:.2f} (at most {MAX_MEAN}): "
          + ("matches the Linux snapshot" if ok else "DIFFERS from the Linux snapshot"))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
