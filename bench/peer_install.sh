# Sourced by the peer comparison scripts. install_peer "COMMAND ..." PACKAGE ...: succeeds when
# every command is on the PATH, installing the Debian packages first (as root or through sudo)
# when one is missing. The peers are large, so only these scripts install them.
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
