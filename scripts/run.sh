#!/usr/bin/env bash
# Sets up, builds and runs the main program. Until the application's window exists that is the
# look renderer: every look of a photo (default: the sample in resources/samples) through the tone
# mapper, with timings and a labelled contact sheet. Only the renderer is built, with the build's
# progress shown. The sheet goes to looks.jpg in the current folder, or into the build folder when
# the current folder is inside the checkout, so that the checkout stays clean; --out overrides it.
# Extra arguments go to the renderer.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$top/scripts/setup.sh"
build="${LUMAREX_BUILD:-$top/build}"
echo "run: building the look renderer in $build"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target look_renderer
here="$(pwd -P)"
if [[ "$here/" == "$(cd "$top" && pwd -P)/"* ]]; then
  sheet="$build/looks.jpg"
else
  sheet="$here/looks.jpg"
fi
exec "$build/tools/look_renderer/look_renderer" --out "$sheet" "$@"
