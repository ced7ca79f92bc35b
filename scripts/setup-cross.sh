#!/usr/bin/env bash
# Installs what the arm64 cross build of the engine and its tests needs (see
# scripts/test-arm64.sh): the aarch64 cross compiler, qemu's user-mode emulator
# to run the tests, and GoogleTest's sources to build it for the target.
# Separate from scripts/setup.sh so `make run` and `make test` never install a
# cross compiler. Idempotent: installs only what is missing.
set -euo pipefail

say() { printf '[setup-cross] %s\n' "$*"; }
die() { printf '[setup-cross] error: %s\n' "$*" >&2; exit 1; }

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null 2>&1 || die "not root and sudo is not available to install packages"
  sudo_cmd=(sudo)
fi

packages=(g++-aarch64-linux-gnu libc6-dev-arm64-cross qemu-user googletest cmake ninja-build ccache)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ "${#missing[@]}" -gt 0 ]; then
  say "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq
  "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
else
  say "cross packages: all present"
fi
