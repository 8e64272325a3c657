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
