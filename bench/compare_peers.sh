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

# The module's parameters (mode, highlights, shadows, detail, midtone range) are its defaults as
# the installed module describes them; local Laplacian is mode 1.
plugins=/usr/lib/x86_64-linux-gnu/darktable
params="$(python3 - "$plugins" <<'EOF' 2>/dev/null || true
import ctypes, os, struct, sys
lib = sys.argv[1]
ctypes.CDLL(os.path.join(lib, "libdarktable.so"), mode=os.RTLD_LAZY | os.RTLD_GLOBAL)
module = ctypes.CDLL(os.path.join(lib, "plugins", "libbilat.so"), mode=os.RTLD_LAZY)
module.get_f.restype = ctypes.c_void_p
# A float field's description ends in its minimum, maximum and default; an enum's in its entry
# count, entries and default. All of them follow a header of eight machine words.
def field(name, layout, offset):
    return struct.unpack_from(layout, ctypes.string_at(module.get_f(name.encode()), 96), offset)
mode = field("mode", "i", 80)[0]
floats = [field(name, "f", 72)[0] for name in ("sigma_r", "sigma_s", "detail", "midtone")]
print(module.dt_module_mod_version(), struct.pack("<iffff", mode, *floats).hex(), mode, *floats)
EOF
)"
if [ -z "$params" ]; then
  # The defaults of darktable 4.2's module version 3, should the description not be readable.
  params="3 010000000000003f0000003f0000803e0000003f 1 0.5 0.5 0.25 0.5"
fi
read -r version blob mode highlights shadows detail midtone <<<"$params"
echo "darktable local contrast (module version $version): mode $mode (local Laplacian), highlights $highlights," \
  "shadows $shadows, detail $detail, midtone range $midtone"

sidecar() {  # $1: enabled flag
  cat <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<x:xmpmeta xmlns:x="adobe:ns:meta/">
 <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
  <rdf:Description rdf:about="" xmlns:darktable="http://darktable.sf.net/"
    darktable:xmp_version="5" darktable:history_end="1">
   <darktable:history>
    <rdf:Seq>
     <rdf:li darktable:num="0" darktable:operation="bilat" darktable:enabled="$1"
       darktable:modversion="$version" darktable:params="$blob"
       darktable:multi_name="" darktable:multi_priority="0"/>
    </rdf:Seq>
   </darktable:history>
  </rdf:Description>
 </rdf:RDF>
</x:xmpmeta>
EOF
}
sidecar 1 >"$scratch/enabled.xmp"
sidecar 0 >"$scratch/disabled.xmp"

# Best of `runs` pipeline times ("pixel pipeline processing took X secs"), and of the module's own.
peer_run() {  # $1: sidecar; prints "pipeline module"
  local best_pipe="" best_module=""
  for _ in $(seq "$runs"); do
    rm -f "$scratch/out.jpg"
    local log
    log="$(darktable-cli "$scratch/input.jpg" "$1" "$scratch/out.jpg" --core --configdir "$scratch/dt" \
      --library :memory: -d perf 2>&1)" || return 1
    local pipe module
    pipe="$(echo "$log" | awk '/pixel pipeline processing took/ { for (i = 1; i <= NF; ++i) if ($i == "took") print $(i + 1) }' | tail -1)"
    module="$(echo "$log" | awk "/processed \`local contrast'/ { for (i = 1; i <= NF; ++i) if (\$i == \"took\") print \$(i + 1) }" | tail -1)"
    [ -n "$pipe" ] || return 1
    best_pipe="$(awk -v a="$pipe" -v b="$best_pipe" 'BEGIN { print (b == "" || a < b) ? a : b }')"
    if [ -n "$module" ]; then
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
  printf "engine \"Balanced\" / darktable local contrast: %.3f s / %.3f s = %.2f (target at most 1, aim 0.5)\n",
    ours, peer, ours / peer }'
