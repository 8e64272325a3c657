#!/usr/bin/env bash
# The local-contrast look "Balanced" against a peer in one run, on one image: darktable's "local
# contrast" module in its local Laplacian mode with the module's own default settings (Debian
# package darktable, run by darktable-cli with an XMP sidecar written here, once with the module
# enabled and once disabled; the module's time is the difference of the two pipelines' times, and
# darktable's own figure for the module is printed beside it).
#
#   bench/compare_peers.sh [build folder] [runs]      (default ./build, 5 runs each)
#
# The input is made by bench/lb1_peer_timing: photos/evening-glow.jpg enlarged bilinearly to
# 4000 x 2500 and written as a quality-100 JPEG, which both programs then read. The peer is
# installed here when missing; if it cannot be installed or run, the engine's figures are printed
# alone.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$top/build}"
runs="${2:-5}"
source "$top/bench/peer_common.sh"
engine_side lb1_peer_timing "$runs"
ours="$(echo "$ours_output" | awk '/^SECONDS/ { print $2 }')"


if ! install_peer "darktable-cli" darktable; then
  echo "darktable could not be installed here: engine figures only"
  exit 0
fi

darktable_sidecars

# Best of `runs` pipeline times, and of the module's own.
peer_run() {  # $1: sidecar; prints "pipeline module"
  local best_pipe="" best_module="" pipe module
  for _ in $(seq "$runs"); do
    read -r pipe module <<<"$(darktable_run "$scratch/input.jpg" "$1")" || return 1
    [ -n "$pipe" ] || return 1
    best_pipe="$(awk -v a="$pipe" -v b="$best_pipe" 'BEGIN { print (b == "" || a < b) ? a : b }')"
    if [ "$module" != 0 ]; then
      best_module="$(awk -v a="$module" -v b="$best_module" 'BEGIN { print (b == "" || a < b) ? a : b }')"
    fi
  done
  echo "$best_pipe ${best_module:-0}"
}

if ! enabled="$(peer_run "$scratch/enabled.xmp")" || ! disabled="$(peer_run "$scratch/disabled.xmp")"; then
  echo "darktable-cli did not run here: engine figures only"
  exit 0
fi
read -r on_pipe on_module <<<"$enabled"
read -r off_pipe _ <<<"$disabled"
peer="$(awk -v a="$on_pipe" -v b="$off_pipe" 'BEGIN { printf "%.3f", a - b }')"
echo "darktable pipeline: $on_pipe s with the module, $off_pipe s without: module $peer s" \
  "(darktable's own figure for the module: $on_module s), best of $runs, $(nproc) hardware threads"
awk -v ours="$ours" -v peer="$peer" 'BEGIN {
  printf "engine \"Balanced\" / darktable local contrast: %.3f s / %.3f s = %.2f (target at most 0.25)\n",
    ours, peer, ours / peer }'
