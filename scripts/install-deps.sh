#!/usr/bin/env bash
# Installs the Debian packages Veltora needs to build, run and test
# (with --fuzz also those of the fuzz build).
# Idempotent: does nothing (quickly) when everything is present.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqscintilla2-qt6-dev qt6-l10n-tools
  qt6-translations-l10n  # Qt's German texts: standard buttons, file dialogs
  libgl-dev
  gcc-avr binutils-avr avr-libc avrdude
  nqc nbc
  xvfb xauth
)

# The fuzz build (scripts/fuzz.sh) needs clang with libFuzzer and the
# sanitizer runtimes; the normal build does not.
if [ "${1:-}" = "--fuzz" ]; then
  PACKAGES+=(clang-14 libclang-rt-14-dev)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
