#!/usr/bin/env bash
# Sets up, builds and runs the main program: the application in a window, in the tablet form held
# sideways (--idiom=phone picks the phone form). Only the program is built, with the build's
# progress shown. Extra arguments go to it.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$top/scripts/setup.sh"
build="${LUMAREX_BUILD:-$top/build}"
echo "run: building the application in $build"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target lumarex
exec "$build/app/lumarex" "$@"
