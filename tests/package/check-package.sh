#!/usr/bin/env bash
# Checks the Debian package that `make package` builds.
#  - Its contents: every file in its place, the icons at their sizes, the
#    binaries stripped, the desktop entry and the manual pages valid.
#  - lintian: no error, and no warning that packaging/lintian-overrides does
#    not accept (each accepted one is explained there).
#  - As root: installs it with dpkg, checks what hosts and users see (lv2ls,
#    lv2info, vedura-render from /usr/bin (help, and an album of three files
#    with --jobs 2 and --plot), the manual page, the libraries every
#    binary needs), removes and purges it, and checks that none of its paths is
#    left. As another user these checks are skipped (CI runs them as root).
# The machine is left as it was found: a copy of this very version installed
# beforehand (say by an earlier, interrupted run) is installed again at the
# end; another version stops the check before anything is changed.
#   check-package.sh PACKAGE.deb LV2_PROBE
# LV2_PROBE is tests/package/vedura-lv2-probe as built.
set -uo pipefail
[ $# -eq 2 ] || { echo "usage: check-package.sh PACKAGE.deb LV2_PROBE" >&2; exit 2; }
deb=$1 probe=$2
case "$deb" in /*) ;; *) deb="$PWD/$deb" ;; esac
case "$probe" in /*) ;; *) probe="$PWD/$probe" ;; esac
[ -f "$deb" ] || { echo "check-package: no package at $deb (run make package)" >&2; exit 1; }
[ -x "$probe" ] || { echo "check-package: no LV2 probe at $probe" >&2; exit 1; }
for tool in dpkg-deb lintian desktop-file-validate man readelf lv2ls lv2info; do
  command -v "$tool" >/dev/null 2>&1 || { echo "check-package: $tool is missing (run scripts/setup.sh)" >&2; exit 1; }
done

uri=urn:vedura:ved-ura
passed=0 failed=0 skipped=0
work=$(mktemp -d)
installed_here=0 reinstall=0
cleanup() {
  if [ "$installed_here" -eq 1 ]; then dpkg --purge "$package" > /dev/null 2>&1 || true; fi
  if [ "$reinstall" -eq 1 ]; then dpkg --install "$deb" > /dev/null 2>&1 || echo "check-package: could not reinstall $package" >&2; fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# check NAME COMMAND...: runs one check, counts it, shows what it printed when it fails.
check() {
  local name=$1 output
  shift
  if output=$("$@" 2>&1); then
    echo "ok      $name"
    passed=$((passed + 1))
  else
    echo "FAILED  $name"
    [ -n "$output" ] && printf '%s\n' "$output" | sed 's/^/        /'
    failed=$((failed + 1))
  fi
}
# Inside a check (which runs in a subshell of its own): report and end the check.
fail() { echo "$*"; exit 1; }

package=$(dpkg-deb --field "$deb" Package)
version=$(dpkg-deb --field "$deb" Version)
echo "package $package $version: $deb, $(stat -c %s "$deb") bytes"
dpkg-deb --extract "$deb" "$work/root"
# The package's paths, without the leading "." (directories too).
mapfile -t paths < <(dpkg-deb --fsys-tarfile "$deb" | tar -t | sed -e 's|^\./|/|' -e 's|/$||' | grep -v '^\.\?$')

# --- What the package holds ---------------------------------------------------
contents() {
  local p missing=0
  for p in /usr/lib/vst3/VED-URA.vst3/Contents/x86_64-linux/VED-URA.so \
           /usr/lib/lv2/VED-URA.lv2/manifest.ttl /usr/lib/lv2/VED-URA.lv2/dsp.ttl /usr/lib/lv2/VED-URA.lv2/libVED-URA.so \
           /usr/bin/VED-URA /usr/bin/vedura-render /usr/share/applications/vedura.desktop \
           /usr/share/man/man1/vedura-render.1.gz /usr/share/man/man1/VED-URA.1.gz \
           /usr/share/doc/"$package"/copyright /usr/share/doc/"$package"/changelog.Debian.gz; do
    [ -f "$work/root$p" ] || { echo "missing: $p"; missing=1; }
  done
  [ -x "$work/root/usr/bin/vedura-render" ] && [ -x "$work/root/usr/bin/VED-URA" ] || { echo "a program is not executable"; missing=1; }
  return "$missing"
}
check "contents: plug-in bundles, programs, desktop entry, manual pages, copyright" contents

control() {
  local depends
  depends=$(dpkg-deb --field "$deb" Depends)
  [ "$(dpkg-deb --field "$deb" Architecture)" = "$(dpkg --print-architecture)" ] || fail "wrong architecture"
  [[ "$version" =~ ^[0-9]+\.[0-9]+\.[0-9]+-[0-9]+$ ]] || fail "version $version is not <project version>-<release>"
  # Computed by dpkg-shlibdeps from the binaries: the C library and the framework's.
  for lib in libc6 libstdc++6 libfreetype6 libpng16-16; do
    grep -q "\b$lib\b" <<<"$depends" || fail "Depends lacks $lib: $depends"
  done
}
check "control: version $version, dependencies from the binaries" control

icons() {
  local size file width height bad=0
  for size in 48 128 256; do
    file="$work/root/usr/share/icons/hicolor/${size}x${size}/apps/vedura.png"
    [ -f "$file" ] || { echo "no ${size}x${size} icon"; bad=1; continue; }
    # Width and height are the big-endian words at bytes 16 and 20 of a PNG.
    read -r width height < <(od -An -tu1 -j16 -N8 "$file" | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4, $5 * 16777216 + $6 * 65536 + $7 * 256 + $8 }')
    [ "$width" = "$size" ] && [ "$height" = "$size" ] || { echo "${size}x${size}/apps/vedura.png is $width x $height"; bad=1; }
  done
  return "$bad"
}
check "icons: 48, 128 and 256 pixels square" icons

stripped() {
  local f bad=0
  while IFS= read -r f; do
    if readelf -S "$f" | grep -qE '\.(symtab|comment)\b'; then echo "not stripped: ${f#"$work/root"}"; bad=1; fi
  done < <(find "$work/root/usr/bin" "$work/root/usr/lib" -type f \( -name '*.so' -o -perm -u+x \))
  return "$bad"
}
check "binaries stripped" stripped

check "desktop entry valid (desktop-file-validate)" \
  desktop-file-validate "$work/root/usr/share/applications/vedura.desktop"

manuals() {
  local page report
  for page in "$work"/root/usr/share/man/man1/*.1.gz; do
    report=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 > /dev/null)
    [ -z "$report" ] || { echo "$(basename "$page"): $report"; return 1; }
  done
  zcat "$work/root/usr/share/man/man1/vedura-render.1.gz" | grep 'overwrite' > /dev/null || fail "the vedura-render page does not hold its options"
}
check "manual pages render without warnings" manuals

lintian_clean() {
  # Fails on any error or warning not overridden by the package's own overrides.
  lintian --fail-on error,warning --tag-display-limit 0 "$deb"
}
check "lintian: no error, no warning but the accepted ones" lintian_clean

# --- Installed on this machine --------------------------------------------------
if [ "$(id -u)" -ne 0 ]; then
  echo "skipped install, host and removal checks: they need root (CI runs them as root)"
  skipped=$((skipped + 1))
else
  status=$(dpkg-query -W -f='${db:Status-Status} ${Version}' "$package" 2>/dev/null || true)
  case "$status" in
    "" | "not-installed "*) ;;
    "config-files "*) dpkg --purge "$package" > /dev/null ;;
    "installed $version")
      echo "$package $version is installed already: removed for the check, installed again at the end"
      dpkg --purge "$package" > /dev/null || { echo "check-package: cannot remove the installed $package" >&2; exit 1; }
      reinstall=1 ;;
    *)
      echo "check-package: $package is on this machine ($status), not the version under test: remove it first (dpkg --purge $package)" >&2
      exit 1 ;;
  esac

  # Which of the package's paths (folders such as /usr/bin) are there already.
  declare -A existed=()
  for p in "${paths[@]}"; do [ -e "$p" ] && existed[$p]=1; done

  installed_here=1
  check "dpkg --install" dpkg --install "$deb"

  # A home of its own keeps plug-ins in ~/.lv2 out of sight: the one found must be the package's.
  mkdir -p "$work/home"
  lv2() { env -u LV2_PATH HOME="$work/home" "$@"; }
  lv2_listed() { lv2 lv2ls | grep -xF "$uri" > /dev/null; }
  check "lv2ls lists $uri" lv2_listed

  lv2_ports() {
    local info port group
    info=$(lv2 lv2info "$uri") || return 1
    grep -q "Bundle: *file:///usr/lib/lv2/VED-URA.lv2/" <<<"$info" || fail "not the bundle in /usr/lib/lv2: $(grep Bundle: <<<"$info")"
    # The latency is reported on a control port with the reportsLatency property.
    port=$(sed -n 's/.*Has latency: *yes, reported by port \([0-9]*\).*/\1/p' <<<"$info")
    [ -n "$port" ] || fail "no latency reporting port"
    awk -v p="Port $port:" '$0 ~ p { on = 1; next } /^\tPort / { on = 0 } on' <<<"$info" | grep "Symbol: *latency" > /dev/null \
      || fail "port $port is not the latency port"
    # Two audio inputs in the port group the metadata names "Sidechain".
    group=$(awk '/^plug:input_group_[0-9]+$/ { g = $1 } /lv2:name "Sidechain"/ { sub("plug:", "", g); print g; exit }' \
              /usr/lib/lv2/VED-URA.lv2/dsp.ttl)
    [ -n "$group" ] || fail "no port group named Sidechain in dsp.ttl"
    [ "$(grep -c "Group: *$uri:$group\$" <<<"$info")" -eq 2 ] || fail "the side-chain group $group does not have two ports"
    [ "$(grep -c 'lv2core#AudioPort' <<<"$info")" -eq 6 ] || fail "expected 6 audio ports (stereo in, side-chain, out)"
  }
  check "lv2info: latency reporting port, two side-chain inputs" lv2_ports

  # Loaded by lilv and run, the plug-in reports its latency on that port.
  lv2_runs() {
    local report
    report=$(lv2 "$probe" "$uri") || exit 1
    grep -qxF "bundle file:///usr/lib/lv2/VED-URA.lv2/" <<<"$report" || fail "$report"
    grep -qxF "latency 248" <<<"$report" || fail "$report"
    [ "$(grep -c '^audio-input .* Sidechain$' <<<"$report")" -eq 2 ] || fail "$report"
  }
  check "LV2 plug-in runs from /usr/lib/lv2 and reports 248 samples of latency" lv2_runs

  render_help() {
    # Read the whole text first: grep -q stops at its first match, and under
    # pipefail the program's SIGPIPE on the rest would count as a failure.
    local help
    help=$(/usr/bin/vedura-render --help) || fail "vedura-render --help exited with $?"
    grep -q 'vedura-render' <<<"$help" || fail "no help text"
    [ "$(man -w vedura-render)" = /usr/share/man/man1/vedura-render.1.gz ] || fail "man finds $(man -w vedura-render)"
  }
  check "vedura-render --help from /usr/bin, man vedura-render" render_help

  # An album from the installed program: three short files, two at a time, each
  # with its picture beside its output.
  album_render() {
    local name out
    for name in 01-intro 02-song 03-outro; do
      # 16-bit stereo WAV at 48 kHz: a header, then 0.5 s of full-scale noise.
      { printf 'RIFF\x24\x77\x01\x00'
        printf 'WAVEfmt \x10\x00\x00\x00\x01\x00\x02\x00\x80\xbb\x00\x00\x00\xee\x02\x00\x04\x00\x10\x00'
        printf 'data\x00\x77\x01\x00'; head -c 96000 /dev/urandom; } > "$work/$name.wav"
    done
    /usr/bin/vedura-render -o "$work/album" --jobs 2 --plot --quiet \
      "$work/01-intro.wav" "$work/02-song.wav" "$work/03-outro.wav" || fail "vedura-render exited with $?"
    for name in 01-intro 02-song 03-outro; do
      out="$work/album/$name.wav"
      [ -s "$out" ] || fail "no $out"
      head -c 8 "$work/album/$name.png" 2>/dev/null | grep -q PNG || fail "no picture $work/album/$name.png"
    done
  }
  check "an album of three files with --jobs 2 and --plot from /usr/bin" album_render

  libraries() {
    local f bad=0
    for f in /usr/bin/VED-URA /usr/bin/vedura-render /usr/lib/vst3/VED-URA.vst3/Contents/x86_64-linux/VED-URA.so \
             /usr/lib/lv2/VED-URA.lv2/libVED-URA.so; do
      if ldd "$f" | grep -q 'not found'; then echo "$f: $(ldd "$f" | grep 'not found')"; bad=1; fi
    done
    return "$bad"
  }
  check "every library the binaries need is found" libraries
  check "desktop-file-validate on the installed entry" desktop-file-validate /usr/share/applications/vedura.desktop

  remove_package() {
    local p left=0
    dpkg --remove "$package" > /dev/null && dpkg --purge "$package" > /dev/null || exit 1
    for p in "${paths[@]}"; do
      if [ -z "${existed[$p]:-}" ] && { [ -e "$p" ] || [ -L "$p" ]; }; then echo "left behind: $p"; left=1; fi
    done
    [ -z "$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null | grep -v not-installed)" ] || fail "dpkg still knows $package"
    return "$left"
  }
  check "dpkg --remove and --purge leave none of the package's paths" remove_package
  installed_here=0
fi

echo "package: $passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
