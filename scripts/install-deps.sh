#!/usr/bin/env bash
# Installs the Debian packages Veltora needs to build, run and test (with
# --fuzz also those of the fuzz build, with --package those of the Debian
# package), and fetches the source of QScintilla,
# which the build compiles with our patch (third_party/qscintilla/README.md
# says why).
# Idempotent: does nothing (quickly) when everything is present.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  build-essential cmake ninja-build pkg-config patch xz-utils
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-serialport-dev qt6-l10n-tools
  qt6-translations-l10n  # Qt's German texts: standard buttons, file dialogs
  libgl-dev
  libsimavr-dev libelf-dev  # the virtual board; simavr's pkg-config file needs libelf
  gcc-avr binutils-avr avr-libc avrdude
  simavr  # runs programs on our board libraries in the tests
  nqc nbc
  clangd  # completion, go to definition and the outline of C++ files
  xvfb xauth
)

# The fuzz build (scripts/fuzz.sh) needs clang with libFuzzer and the
# sanitizer runtimes; the normal build does not.
if [ "${1:-}" = "--fuzz" ]; then
  PACKAGES+=(clang-14 libclang-rt-14-dev)
fi
# The Debian package (scripts/package.sh): the library dependencies and the check.
if [ "${1:-}" = "--package" ]; then
  PACKAGES+=(dpkg-dev lintian)
fi

# Debian's source package of QScintilla; the patch is made for this release.
QSCI_PACKAGE=qscintilla2
QSCI_VERSION=2.13.3
QSCI_DIR=third_party/qscintilla
QSCI_SRC=$QSCI_DIR/src
QSCI_STAMP=$QSCI_SRC/.unpacked-$QSCI_VERSION

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
updated=no
apt_update() {
  if [ $updated = no ]; then
    $SUDO apt-get update -qq
    updated=yes
  fi
}

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  apt_update
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

[ -f "$QSCI_STAMP" ] && exit 0

# apt-get source needs a deb-src entry; add one for this machine's Debian
# release, on the mirror its binary packages come from.
if ! apt-cache showsrc "$QSCI_PACKAGE" 2>/dev/null | grep -q "^Package: $QSCI_PACKAGE\$"; then
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  if [ -z "$codename" ]; then
    echo "Cannot tell this machine's Debian release (no VERSION_CODENAME in /etc/os-release)." >&2
    exit 1
  fi
  mirror=$(apt-get indextargets --format '$(REPO_URI) $(RELEASE)' 'Created-By: Packages' 2>/dev/null \
             | awk -v r="$codename" '$2 == r { print $1; exit }')
  mirror=${mirror:-http://deb.debian.org/debian/}
  list=/etc/apt/sources.list.d/veltora-deb-src.sources
  echo "Adding the source entry $list ($mirror $codename)"
  {
    echo "Types: deb-src"
    echo "URIs: $mirror"
    echo "Suites: $codename"
    echo "Components: main"
    if [ -f /usr/share/keyrings/debian-archive-keyring.gpg ]; then
      echo "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg"
    fi
  } | $SUDO tee "$list" >/dev/null
  updated=no
  apt_update
fi

# Download (no unpacking by apt) into a cache folder and unpack the
# upstream tarball ourselves; Debian's own packaging is not needed.
cache=$QSCI_DIR/download
mkdir -p "$cache"
# As root, apt's download user could not write into the cache folder; say
# so up front instead of letting apt warn about it.
sandbox=()
if [ "$(id -u)" -eq 0 ]; then
  sandbox=(-o APT::Sandbox::User=root)
fi
(cd "$cache" && apt-get source --download-only -qq "${sandbox[@]}" "$QSCI_PACKAGE")
tarball=$(ls "$cache/${QSCI_PACKAGE}_${QSCI_VERSION}"*.orig.tar.* 2>/dev/null | sort | tail -n 1 || true)
if [ -z "$tarball" ]; then
  echo "apt-get source brought no $QSCI_PACKAGE $QSCI_VERSION tarball into $cache (found: $(ls "$cache" | tr '\n' ' '))." >&2
  exit 1
fi
tmp=$(mktemp -d "$QSCI_DIR/.unpack.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
tar -xf "$tarball" -C "$tmp"
top=$(find "$tmp" -mindepth 1 -maxdepth 1 -type d)
if [ "$(echo "$top" | wc -l)" -ne 1 ] || [ ! -f "$top/src/qsciscintilla.cpp" ]; then
  echo "Unexpected contents in $tarball." >&2
  exit 1
fi
rm -rf "$QSCI_SRC"
mv "$top" "$QSCI_SRC"
echo "$tarball" > "$QSCI_STAMP"
echo "QScintilla $QSCI_VERSION unpacked into $QSCI_SRC"
