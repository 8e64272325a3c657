#!/usr/bin/env bash
# Sets up, builds and runs the main program. Until the application's window exists that is the
# engine benchmark; extra arguments go to it.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$top/scripts/setup.sh"
build="${LUMAREX_BUILD:-$top/build}"
"$top/scripts/build.sh" "$build" >/dev/null
exec "$build/bench/engine_records_bench" "$@"
