#!/usr/bin/env bash
# Builds the fuzz targets (fuzz/) with clang, libFuzzer and the sanitizers
# into ./build-fuzz.
#   scripts/fuzz.sh                 build, then replay every target's seed corpus
#   scripts/fuzz.sh run TARGET ...  build, then fuzz TARGET; further arguments go
#                                   to libFuzzer (e.g. -runs=1000000 or
#                                   -max_total_time=3600). New inputs are kept in
#                                   build-fuzz/corpus/TARGET, findings in
#                                   build-fuzz/findings.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --fuzz
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELTORA_FUZZ=ON \
  -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
cmake --build build-fuzz -j"$(nproc)" >build-fuzz/build.log 2>&1 || { cat build-fuzz/build.log; exit 1; }

if [ "${1:-}" = "run" ]; then
  target=$2
  shift 2
  mkdir -p "build-fuzz/corpus/$target" build-fuzz/findings
  dict=()
  case $target in
    fuzz_group | fuzz_project | fuzz_settings | fuzz_boardsets) dict=(-dict=fuzz/xml.dict) ;;
    fuzz_hhk) dict=(-dict=fuzz/hhk.dict) ;;
  esac
  exec "build-fuzz/fuzz/$target" -timeout=1 -artifact_prefix=build-fuzz/findings/ "${dict[@]}" "$@" \
    "build-fuzz/corpus/$target" "fuzz/corpus/$target"
fi

failed=0
for seeds in fuzz/corpus/*/; do
  target=$(basename "$seeds")
  log=build-fuzz/$target.replay.log
  # Each seed runs once; a crash, a sanitizer report, a broken promise or a
  # seed taking more than a second fails the replay.
  if "build-fuzz/fuzz/$target" -timeout=1 "$seeds"* >"$log" 2>&1; then
    echo "$target: $(grep -c '^Executed ' "$log") seeds replayed"
  else
    echo "$target: FAILED"
    tail -n 40 "$log"
    failed=1
  fi
done
exit $failed
