#!/usr/bin/env bash
# Installs what is missing, builds, and starts the IDE on the sample
# installation in the build tree (build/root).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
exec build/root/bin/veltora "$@"
