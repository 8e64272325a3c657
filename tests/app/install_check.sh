#!/bin/sh
# The install step into a prefix of its own: the program, its resources, and a desktop entry that
# starts the program where it was put and registers both URL schemes.
#   install_check.sh BUILD_FOLDER CMAKE
set -eu
build="$1"
cmake="$2"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
"$cmake" --install "$build" --prefix "$prefix" >/dev/null
entry="$prefix/share/applications/lumarex.desktop"
fail() { echo "install: $*"; cat "$entry" 2>/dev/null; exit 1; }
[ -x "$prefix/bin/lumarex" ] || fail "no program in $prefix/bin"
[ -f "$prefix/share/lumarex/resources/ui/EntryScreenViewController~tablet.json" ] || fail "no resources"
grep -qx "Exec=$prefix/bin/lumarex %u" "$entry" || fail "the entry does not start the installed program"
grep -qx 'MimeType=x-scheme-handler/rirodudedarazi;x-scheme-handler/fb100000000000001;' "$entry" ||
  fail "the entry does not register both schemes"
grep -qx 'Type=Application' "$entry" || fail "the entry is no application's"
echo "installed and registered under $prefix"
