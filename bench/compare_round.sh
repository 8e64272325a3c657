#!/usr/bin/env bash
# Both methods against their peers in one run, interleaved, on three photos, with every ratio the
# engine is held to:
#
#   bench/compare_round.sh [build folder] [runs]      (default ./build, 5 runs)
#
# Inputs: photos/evening-glow, storm and forest-path enlarged bilinearly to 4000 x 2500 (JPEG
# quality 100; the gradient-domain peer reads the same pixels as a pfs stream). Each run times, per
# photo and one after the other: "Balanced" through ToneMapper on all threads and on one
# (bench/peer_round, one warm-up run first in each process), darktable's local contrast module
# (local Laplacian mode, its defaults) as darktable-cli's pipeline time with the module on and off,
# the three gradient-domain looks on all threads and Enhanced on one, and pfstmo_fattal02 (its
# defaults) as its wall time less that of pfstag copying the same stream. Figures are medians over
# the runs; the module's time is the median pipeline time with it less the median without it.
# Peak memory per pixel: each look's in a child process, pfstmo_fattal02's largest resident size.
# Last, opening photos/evening-glow.jpg (2560 x 1600) as the editor does it (bench/peer_round open:
# the 1024 x 640 preview, the thumbnail square, the looks' thumbnails rendered together and
# "Balanced" on the preview; the file's decoding is not counted), median of the runs, each part
# beside the total. Each run also measures what the machine allows (bench/machine_ceiling): the
# efficiency figures are printed beside the share of the lone rate that a compute-bound loop keeps
# with every thread running. Peers missing and not installable are left out with a note.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$top/build}"
runs="${2:-5}"
source "$top/bench/peer_common.sh"
prepare_engine peer_round
export LUMAREX_TESTDATA="${LUMAREX_TESTDATA:-$top/../shared/testdata}"
photos=(evening-glow storm forest-path)
gradient_looks=(Enhanced Painterly Surreal)
threads="$(nproc)"
figures="$scratch/figures"
: >"$figures"

have_darktable=1 have_pfstmo=1
install_peer "darktable-cli" darktable || { have_darktable=0; echo "darktable could not be installed: left out"; }
install_peer "pfstmo_fattal02 pfsin pfstag" pfstmo pfstools ||
  { have_pfstmo=0; echo "pfstmo_fattal02 could not be installed: left out"; }
[ "$have_darktable" = 0 ] || darktable_sidecars

for photo in "${photos[@]}"; do
  "$tool" make-input "$scratch/$photo.jpg" "$photo"
  [ "$have_pfstmo" = 0 ] || pfsin "$scratch/$photo.jpg" >"$scratch/$photo.pfs"
done

note() { echo "$1 $2 $3" >>"$figures"; }  # photo, figure, value
engine_time() { "$tool" time "$scratch/$1.jpg" "$2" | awk '/^SECONDS/ { print $2 }'; }

for run in $(seq "$runs"); do
  echo "run $run of $runs"
  for photo in "${photos[@]}"; do
    note "$photo" balanced "$(engine_time "$photo" Balanced)"
    note "$photo" balanced-1 "$(taskset -c 0 "$tool" time "$scratch/$photo.jpg" Balanced | awk '/^SECONDS/ { print $2 }')"
    if [ "$have_darktable" = 1 ]; then
      read -r pipe _ <<<"$(darktable_run "$scratch/$photo.jpg" "$scratch/enabled.xmp" || true)"
      note "$photo" darktable-on "${pipe:-nan}"
      read -r pipe _ <<<"$(darktable_run "$scratch/$photo.jpg" "$scratch/disabled.xmp" || true)"
      note "$photo" darktable-off "${pipe:-nan}"
    fi
    for look in "${gradient_looks[@]}"; do
      note "$photo" "$look" "$(engine_time "$photo" "$look")"
    done
    note "$photo" Enhanced-1 "$(taskset -c 0 "$tool" time "$scratch/$photo.jpg" Enhanced | awk '/^SECONDS/ { print $2 }')"
    if [ "$have_pfstmo" = 1 ]; then
      read -r seconds bytes <<<"$(pfs_run "$scratch/$photo.pfs" pfstmo_fattal02 || true)"
      note "$photo" pfstmo "${seconds:-nan}"
      note "$photo" pfstmo-bytes "${bytes:-nan}"
      read -r seconds _ <<<"$(pfs_run "$scratch/$photo.pfs" pfstag --set BENCH=1 || true)"
      note "$photo" pfstag "${seconds:-nan}"
    fi
  done
  "$build/bench/machine_ceiling" >"$scratch/ceiling.txt" || : >"$scratch/ceiling.txt"
  note machine compute "$(awk '/^CEILING_COMPUTE/ { print $2 }' "$scratch/ceiling.txt")"
  note machine memory "$(awk '/^CEILING_MEMORY/ { print $2 }' "$scratch/ceiling.txt")"
  note machine fresh "$(awk '/^FRESH_MS/ { print $2 }' "$scratch/ceiling.txt")"
  note machine rested "$(awk '/^FRESH_MS/ { print $3 }' "$scratch/ceiling.txt")"
  "$tool" open evening-glow >"$scratch/open.txt"
  note open seconds "$(awk '/^OPEN_SECONDS/ { print $2 }' "$scratch/open.txt")"
  for part in preview square thumbnails start-look cpu; do
    note open "$part" "$(awk -v part="$part" '$1 == "PART" && $2 == part { print $3 }' "$scratch/open.txt")"
  done
done
for photo in "${photos[@]}"; do
  for look in Balanced "${gradient_looks[@]}"; do
    note "$photo" "memory-$look" "$("$tool" memory "$scratch/$photo.jpg" "$look" | awk '/^BYTES_PER_PIXEL/ { print $2 }')"
  done
done

awk -v threads="$threads" -v runs="$runs" -v darktable="$have_darktable" -v pfstmo="$have_pfstmo" '
  function median(key,    n, i, j, t, v) {
    n = count[key]
    if (n == 0) return "nan"
    for (i = 1; i <= n; ++i) v[i] = values[key, i]
    for (i = 2; i <= n; ++i) for (j = i; j > 1 && v[j - 1] > v[j]; --j) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
    return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
  }
  # An efficiency as a share of the compute-bound ceiling, when the machine was measured.
  function of_ceiling(e) { return ceiling > 0 ? sprintf("%.2f of the machine'"'"'s ceiling", e / ceiling) : "the machine unmeasured" }
  function largest(key,    i, m) { m = 0; for (i = 1; i <= count[key]; ++i) if (values[key, i] > m) m = values[key, i]; return m }
  { key = $1 SUBSEP $2; values[key, ++count[key]] = $3; if (!($1 in seen)) { seen[$1] = 1; order[++photos] = $1 } }
  END {
    pixels = 4000 * 2500
    printf "medians of %d runs, %d threads against 1\n", runs, threads
    ceiling = median("machine" SUBSEP "compute") + 0
    if (ceiling > 0) printf "this machine: a compute-bound loop on each of %d threads at once runs at %.2f of one thread'"'"'s lone rate (about the most efficiency that work bound by arithmetic can show), streaming memory on all threads %.2f times one thread; faulting in 128 MiB of fresh memory %.1f ms, %.1f ms after 3 s with it given back\n",
      threads, ceiling, median("machine" SUBSEP "memory"), median("machine" SUBSEP "fresh"), median("machine" SUBSEP "rested")
    for (p = 1; p <= photos; ++p) {
      photo = order[p]
      if (photo == "open" || photo == "machine") continue
      printf "\n%s, 4000 x 2500\n", photo
      ours = median(photo SUBSEP "balanced"); one = median(photo SUBSEP "balanced-1")
      efficiency = one / (ours * threads)
      printf "  \"Balanced\": %.3f s (1 thread %.3f s, efficiency %.2f, target at least 0.6; %s); peak %.2f bytes per pixel\n",
        ours, one, efficiency, of_ceiling(efficiency), median(photo SUBSEP "memory-Balanced")
      if (darktable) {
        module = median(photo SUBSEP "darktable-on") - median(photo SUBSEP "darktable-off")
        printf "  darktable local contrast module: %.3f s (pipeline %.3f s on, %.3f s off)\n", module,
          median(photo SUBSEP "darktable-on"), median(photo SUBSEP "darktable-off")
        printf "  RATIO Balanced / darktable module: %.2f (target at most 0.25)\n", ours / module
      }
      if (pfstmo) {
        peer = median(photo SUBSEP "pfstmo") - median(photo SUBSEP "pfstag")
        peerBytes = largest(photo SUBSEP "pfstmo-bytes") / pixels
        printf "  pfstmo_fattal02: %.3f s (%.3f s less %.3f s of pfstag copying the stream), peak %.2f bytes per pixel\n",
          peer, median(photo SUBSEP "pfstmo"), median(photo SUBSEP "pfstag"), peerBytes
        printf "  RATIO Balanced memory / pfstmo_fattal02: %.2f (target at most 0.3)\n",
          median(photo SUBSEP "memory-Balanced") / peerBytes
      }
      one = median(photo SUBSEP "Enhanced-1")
      efficiency = one / (median(photo SUBSEP "Enhanced") * threads)
      printf "  Enhanced on 1 thread %.3f s: efficiency %.2f (target at least 0.6; %s)\n", one, efficiency,
        of_ceiling(efficiency)
      for (l = 1; l <= 3; ++l) {
        look = l == 1 ? "Enhanced" : l == 2 ? "Painterly" : "Surreal"
        ours = median(photo SUBSEP look); bytes = median(photo SUBSEP "memory-" look)
        printf "  \"%s\": %.3f s, peak %.2f bytes per pixel", look, ours, bytes
        if (pfstmo)
          printf "; RATIO time %.2f (target at most 0.15), memory %.2f (target at most 0.3)", ours / peer, bytes / peerBytes
        printf "\n"
      }
    }
    opening = median("open" SUBSEP "seconds")
    printf "\nopening photos/evening-glow.jpg as the editor does (2560 x 1600): %.3f s (preview %.3f s, thumbnail square %.3f s, thumbnails %.3f s, \"Balanced\" on the preview %.3f s)\n",
      opening, median("open" SUBSEP "preview"), median("open" SUBSEP "square"), median("open" SUBSEP "thumbnails"),
      median("open" SUBSEP "start-look")
    printf "  RATIO opening / 0.1 s target: %.2f (target at most 1); CPU seconds of all threads %.3f s\n", opening / 0.1,
      median("open" SUBSEP "cpu")
  }' "$figures"
