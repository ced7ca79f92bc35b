#!/usr/bin/env bash
# make-ico.sh OUTPUT.ico SIZE:IMAGE.png...: a Windows icon holding the PNG
# pictures as they are (the PNG-in-ICO form Windows reads since Vista).
set -euo pipefail
out=$1; shift
le16() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $((($1 >> 8) & 255)))"; }
le32() { le16 $(($1 & 65535)); le16 $((($1 >> 16) & 65535)); }
tmp="$out.tmp"
{
    printf '\x00\x00'; le16 1; le16 $#
    offset=$((6 + 16 * $#))
    for item in "$@"; do
        size=${item%%:*}; png=${item#*:}
        [ -f "$png" ] || { echo "make-ico: no picture $png" >&2; exit 1; }
        bytes=$(stat -c %s "$png")
        dim=$((size >= 256 ? 0 : size))
        printf "\\x$(printf %02x $dim)\\x$(printf %02x $dim)\\x00\\x00"; le16 1; le16 32
        le32 "$bytes"; le32 "$offset"
        offset=$((offset + bytes))
    done
    for item in "$@"; do cat "${item#*:}"; done
} > "$tmp"
mv "$tmp" "$out"
