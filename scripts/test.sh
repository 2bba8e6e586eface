#!/usr/bin/env bash
# Installs what is missing, builds, replays the fuzz targets' seed corpora
# and runs every test (all labels, the real tool chains included).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
# The fuzz targets build and replay their seed corpora.
scripts/fuzz.sh
cd build
ctest --output-on-failure -j"$(nproc)" "$@"
