#!/usr/bin/env bash
# Gradient-domain method against a peer in one run: the engine's time and peak memory per pixel on
# a 4000 x 2500 image made from photos/evening-glow.jpg (bilinear enlargement), with each solver,
# at 1 thread and at the machine's thread count, and beside it pfstmo_fattal02 (Debian package
# pfstmo, its default FFT solver and default parameters) on the same image, as a time ratio.
#
#   bench/compare_fattal.sh [build folder]      (default ./build)
#
# The peer is installed here (pfstmo, and pfstools to read and write the image) when missing; if it
# cannot be installed the engine's figures are printed alone.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$top/build}"
source "$top/bench/peer_common.sh"
prepare_engine gradient_compare
"$tool" --write-ppm "$scratch/input.ppm"
threads="$(nproc)"

echo "4000 x 2500 evening-glow, $threads hardware threads"
declare -A engine
for solver in light slider; do
  for count in 1 "$threads"; do
    line="$("$tool" --run "$solver" "$count")"
    echo "$line" | grep -v '^SECONDS'
    engine[$solver,$count]="$(echo "$line" | awk '/^SECONDS/ { print $4 }')"
  done
done


if ! install_peer "pfstmo_fattal02 pfsin" pfstmo pfstools; then
  echo "pfstmo_fattal02 could not be installed here: engine figures only"
  exit 0
fi

# The peer's time is its pipeline minus the same pipeline without the tone mapper (reading and
# writing the image through the pfs tools).
now() { date +%s.%N; }
calc() { awk "BEGIN { printf \"%.6f\", $1 }"; }
start="$(now)"
pfsin "$scratch/input.ppm" | pfsout "$scratch/copy.ppm"
io="$(calc "$(now) - $start")"
start="$(now)"
pfsin "$scratch/input.ppm" | pfstmo_fattal02 | pfsout "$scratch/peer.ppm"
pipeline="$(calc "$(now) - $start")"
peer="$(calc "$pipeline - $io")"
printf 'pfstmo_fattal02 (FFT solver, defaults)  %7.3f s  (pipeline %.3f s, of which reading and writing %.3f s)\n' \
  "$peer" "$pipeline" "$io"
for solver in light slider; do
  for count in 1 "$threads"; do
    printf 'peer time / engine %-6s %2d threads: %6.2f\n' "$solver" "$count" \
      "$(calc "$peer / ${engine[$solver,$count]}")"
  done
done
