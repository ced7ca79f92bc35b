#!/usr/bin/env bash
# Installs what the arm64 cross build of the engine and its tests needs (see
# scripts/test-arm64.sh): the aarch64 cross compiler, qemu's user-mode emulator
# to run the tests, and GoogleTest's sources to build it for the target.
# Separate from scripts/setup.sh so `make run` and `make test` never install a
# cross compiler. Idempotent: installs only what is missing.
set -euo pipefail

say() { printf '[setup-cross] %s\n' "$*"; }
die() { printf '[setup-cross] error: %s\n' "$*" >&2; exit 1; }

source "$(dirname "${BASH_SOURCE[0]}")/setup-common.sh"

packages=(g++-aarch64-linux-gnu libc6-dev-arm64-cross qemu-user googletest cmake ninja-build ccache)

install_packages "cross packages" "${packages[@]}"
