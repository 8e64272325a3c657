#!/usr/bin/env bash
# Sets up, builds and runs the main program: the photo editor in a window, on the sample photo in
# resources/samples or on the photo named. Extra arguments go to it.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$top/scripts/setup.sh"
build="${LUMAREX_BUILD:-$top/build}"
"$top/scripts/build.sh" "$build" >/dev/null
exec "$build/tools/lumarex" "$@"
