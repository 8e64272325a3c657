#!/usr/bin/env bash
# Sets up, builds and runs every test. Extra arguments go to ctest (for example -R Lin).
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$top/scripts/setup.sh"
build="${LUMAREX_BUILD:-$top/build}"
"$top/scripts/build.sh" "$build" ${LUMAREX_CMAKE_ARGS:-}
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" "$@"
