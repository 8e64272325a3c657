# Sourced by the peer comparison scripts, which set $top (the checkout) and $build first.

# prepare_engine TOOL: $tool is bench/TOOL of $build, which is built when the tool is missing, and
# $scratch a new folder removed when the script exits.
prepare_engine() {
  tool="$build/bench/$1"
  if [ ! -x "$tool" ]; then
    "$top/scripts/build.sh" "$build"
  fi
  scratch="$(mktemp -d)"
  trap 'rm -rf "$scratch"' EXIT
}

# engine_side TOOL RUNS: the engine's half of a comparison. After prepare_engine, the tool writes
# the shared input ($scratch/input.jpg) and runs on it; its output is kept in $ours_output and
# printed without the lines the scripts read (SECONDS, BYTES_PER_PIXEL).
engine_side() {
  prepare_engine "$1"
  "$tool" make-input "$scratch/input.jpg"
  ours_output="$("$tool" run "$scratch/input.jpg" "$2")"
  echo "$ours_output" | grep -v -E '^(SECONDS|BYTES_PER_PIXEL) '
}

# install_peer "COMMAND ..." PACKAGE ...: succeeds when every command is on the PATH, installing
# the Debian packages first (as root or through sudo) when one is missing. The peers are large, so
# only these scripts install them.
install_peer() {
  local commands="$1"
  shift
  local command missing=0
  for command in $commands; do command -v "$command" >/dev/null || missing=1; done
  [ "$missing" -eq 0 ] && return 0
  echo "installing $* for the comparison"
  local apt=(apt-get install -y --no-install-recommends "$@")
  if [ "$(id -u)" -eq 0 ]; then
    DEBIAN_FRONTEND=noninteractive "${apt[@]}" >/dev/null || return 1
  elif command -v sudo >/dev/null; then
    sudo DEBIAN_FRONTEND=noninteractive "${apt[@]}" >/dev/null || return 1
  else
    return 1
  fi
  for command in $commands; do command -v "$command" >/dev/null || return 1; done
}

# ---- darktable's local contrast module ----------------------------------------------------------

# darktable_sidecars: writes $scratch/enabled.xmp and $scratch/disabled.xmp, a history of the local
# contrast module alone with the installed module's own defaults (local Laplacian is mode 1), on
# and off, and says which parameters they hold.
darktable_sidecars() {
  local plugins=/usr/lib/x86_64-linux-gnu/darktable
  local params
  params="$(python3 - "$plugins" <<'PYTHON' 2>/dev/null || true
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
PYTHON
)"
  if [ -z "$params" ]; then
    # The defaults of darktable 4.2's module version 3, should the description not be readable.
    params="3 010000000000003f0000003f0000803e0000003f 1 0.5 0.5 0.25 0.5"
  fi
  local version blob mode highlights shadows detail midtone
  read -r version blob mode highlights shadows detail midtone <<<"$params"
  echo "darktable local contrast (module version $version): mode $mode (local Laplacian), highlights $highlights," \
    "shadows $shadows, detail $detail, midtone range $midtone"
  local enabled
  for enabled in 1 0; do
    cat >"$scratch/$([ "$enabled" = 1 ] && echo enabled || echo disabled).xmp" <<XMP
<?xml version="1.0" encoding="UTF-8"?>
<x:xmpmeta xmlns:x="adobe:ns:meta/">
 <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
  <rdf:Description rdf:about="" xmlns:darktable="http://darktable.sf.net/"
    darktable:xmp_version="5" darktable:history_end="1">
   <darktable:history>
    <rdf:Seq>
     <rdf:li darktable:num="0" darktable:operation="bilat" darktable:enabled="$enabled"
       darktable:modversion="$version" darktable:params="$blob"
       darktable:multi_name="" darktable:multi_priority="0"/>
    </rdf:Seq>
   </darktable:history>
  </rdf:Description>
 </rdf:RDF>
</x:xmpmeta>
XMP
  done
}

# darktable_run INPUT SIDECAR: one darktable-cli export; prints its pipeline seconds ("pixel
# pipeline processing took X secs") and darktable's own figure for the module (0 when absent).
darktable_run() {
  rm -f "$scratch/out.jpg"
  local log pipe module
  log="$(darktable-cli "$1" "$2" "$scratch/out.jpg" --core --configdir "$scratch/dt" --library :memory: -d perf 2>&1)" ||
    return 1
  pipe="$(echo "$log" | awk '/pixel pipeline processing took/ { for (i = 1; i <= NF; ++i) if ($i == "took") print $(i + 1) }' | tail -1)"
  module="$(echo "$log" | awk "/processed \`local contrast'/ { for (i = 1; i <= NF; ++i) if (\$i == \"took\") print \$(i + 1) }" | tail -1)"
  [ -n "$pipe" ] || return 1
  echo "$pipe ${module:-0}"
}

# ---- pfstmo_fattal02 ------------------------------------------------------------------------------

# pfs_run STREAM COMMAND ...: runs the command as a process of its own on the pfs stream (stdin)
# into $scratch/out.pfs; prints its wall seconds and its peak resident bytes.
pfs_run() {
  python3 - "$scratch" "$@" <<'PYTHON'
import os, subprocess, sys, time
scratch, stream, command = sys.argv[1], sys.argv[2], sys.argv[3:]
with open(stream, "rb") as src, open(os.path.join(scratch, "out.pfs"), "wb") as dst:
    start = time.monotonic()
    child = subprocess.Popen(command, stdin=src, stdout=dst)
    _, status, usage = os.wait4(child.pid, 0)
    seconds = time.monotonic() - start
sys.exit(1) if status != 0 else print("%.6f %d" % (seconds, usage.ru_maxrss * 1024))
PYTHON
}
