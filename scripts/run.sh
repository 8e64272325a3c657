#!/usr/bin/env bash
# Sets up, builds and runs the main program. Until the application's window exists that is the
# look renderer: every look of a photo (default: the sample in resources/samples) through the tone
# mapper, with timings and a labelled contact sheet. Extra arguments go to it.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$top/scripts/setup.sh"
build="${LUMAREX_BUILD:-$top/build}"
"$top/scripts/build.sh" "$build" >/dev/null
exec "$build/bench/look_renderer" "$@"
