#!/usr/bin/env bash
# GCC 12 miscompiles two forms of co_await without a word: one inside a
# condition (the coroutine never runs its body) and one whose awaited call
# has a ?: among its arguments (a temporary is freed twice). Both are
# refused here; take the result or the argument into a local first.
set -euo pipefail
cd "$(dirname "$0")/.."
bad=$(grep -rnE --include='*.cpp' --include='*.h' \
    -e '(if|while|switch) *\(.*co_await' \
    -e 'co_await[^;]*\?' -e '\?[^;]*co_await' \
    -e 'co_await[^;]*(&&|\|\|)' -e '(&&|\|\|)[^;]*co_await' \
    src | grep -v -e '^\S*:[0-9]*: *//' -e 'operator co_await' || true)
if [ -n "$bad" ]; then
    echo "co_await in a condition or beside ?: (GCC 12 miscompiles these):"
    echo "$bad"
    exit 1
fi
echo "coroutine forms: ok"
