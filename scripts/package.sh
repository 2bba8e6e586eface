#!/usr/bin/env bash
# Builds the Debian package of Veltora: installs what is missing (the build's
# packages, dpkg-dev for the library dependencies, lintian), builds into
# ./build, makes the package with CPack and checks it with lintian (errors
# stop the script). Prints the package's path as its last line.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --package
scripts/build.sh
cd build
rm -f veltora_*.deb
cpack -G DEB >/dev/null
package=$(ls "$PWD"/veltora_*.deb)
# lintian warns about running as root; errors fail the script.
lintian --fail-on error "$package" >&2 || { echo "lintian found errors in $package" >&2; exit 1; }
echo "$package"
