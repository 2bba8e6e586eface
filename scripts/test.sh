#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (all labels,
# the real tool chains included).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
cd build
ctest --output-on-failure -j"$(nproc)" "$@"
