#!/usr/bin/env bash
# The shipped gradient-domain looks (Enhanced, Painterly, Surreal) through ToneMapper against
# pfstmo_fattal02 (Debian package pfstmo, its default FFT solver and default parameters) in one run,
# on one image: time and peak memory per pixel of each, as ratios, and each look's interactive sizes
# (a 450 x 450 thumbnail and a 1024 x 768 preview).
#
#   bench/compare_fattal_looks.sh [build folder] [runs]      (default ./build, 3 runs each)
#
# The input is made by bench/tm_peer_timing: photos/evening-glow.jpg enlarged bilinearly (the test
# support's resample) to 4000 x 2500 and written as a quality-100 JPEG; the peer reads the same
# pixels as a PPM. The peer is installed here (pfstmo, and pfstools to read and write the image)
# when missing; if it cannot be installed the engine's figures are printed alone.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$top/build}"
runs="${2:-3}"
source "$top/bench/peer_common.sh"
engine_side tm_peer_timing "$runs"


if ! install_peer "pfstmo_fattal02 pfsin" pfstmo pfstools; then
  echo "pfstmo_fattal02 could not be installed here: engine figures only"
  exit 0
fi

# The peer reads and writes pfs streams held in files, so the tone mapper runs as a process of its
# own: its time is best of `runs` wall times less the time pfstag takes to copy the same stream
# (reading and writing), and its peak memory is the process's peak resident size per pixel.
pfsin "$scratch/input.jpg" >"$scratch/input.pfs"
best_of() {  # COMMAND ...: best wall seconds of `runs` runs, and the largest peak per pixel
  local best="" peak=0 seconds bytes
  for _ in $(seq "$runs"); do
    read -r seconds bytes <<<"$(pfs_run "$scratch/input.pfs" "$@")" || return 1
    [ -n "$seconds" ] || return 1
    best="$(awk -v a="$seconds" -v b="$best" 'BEGIN { print (b == "" || a < b) ? a : b }')"
    peak="$(awk -v a="$bytes" -v b="$peak" 'BEGIN { print (a > b ? a : b) }')"
  done
  echo "$best $peak"
}
tone="$(best_of pfstmo_fattal02)" && copy="$(best_of pfstag --set BENCH=1)" ||
  { echo "pfstmo_fattal02 did not run here: engine figures only"; exit 0; }
peer="$(awk -v tone="$tone" -v copy="$copy" 'BEGIN { split(tone, t, " "); split(copy, c, " ");
  printf "%.6f %.6f %.6f %.3f", t[1] - c[1], t[1], c[1], t[2] / (4000.0 * 2500.0) }')"
read -r peer_s peer_wall peer_io peer_bpp <<<"$peer"
printf 'pfstmo_fattal02 (FFT solver, defaults): %.3f s (%.3f s less %.3f s of pfstag copying the stream), best of %s;' \
  "$peer_s" "$peer_wall" "$peer_io" "$runs"
printf ' peak %.2f bytes per pixel; %s hardware threads\n' "$peer_bpp" "$(nproc)"
echo "$ours_output" | awk -v peer="$peer_s" -v peerMemory="$peer_bpp" '
  /^SECONDS/ { seconds[$2] = $3; order[++n] = $2 }
  /^BYTES_PER_PIXEL/ { bytes[$2] = $3 }
  END {
    for (i = 1; i <= n; ++i) {
      look = order[i]
      printf "engine \"%s\" / pfstmo_fattal02: time %.3f s / %.3f s = %.2f (target at most 0.15);", \
        look, seconds[look], peer, seconds[look] / peer
      printf " memory %.2f / %.2f bytes per pixel = %.2f (target at most 0.3)\n", \
        bytes[look], peerMemory, bytes[look] / peerMemory
    }
  }'
