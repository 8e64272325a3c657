#!/usr/bin/env bash
# Checks that includes follow the dependency rule: engine and platform include nothing of ours
# outside themselves, sharing builds on platform, editor on engine, platform and sharing (it shows the
# share and save screens), app on all of them,
# and no product folder includes tests, benchmarks, tools or examples (nor do tools include tests
# or benchmarks, nor the examples anything of ours but the platform). Prints each include that breaks the rule and fails when there is one.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$top"

declare -A allowed=(
  [engine]="engine"
  [platform]="platform"
  [editor]="editor sharing engine platform"
  [sharing]="sharing platform"
  [app]="app editor sharing engine platform"
  [tools]="tools app editor sharing engine platform"
  [examples]="examples platform"
)

# The file an include names, relative to the top: beside the including file, from the top, or from
# tests/ (where the tests' helpers live); nothing for a system or library header.
resolve() {
  local file="$1" name="$2" quoted="$3" found=""
  if [[ $quoted == 1 && -e "${file%/*}/$name" ]]; then
    found="${file%/*}/$name"
  elif [[ -e "$name" ]]; then
    found="$name"
  elif [[ -e "tests/$name" ]]; then
    found="tests/$name"
  fi
  if [[ $found == *..* ]]; then
    realpath -m --relative-to=. "$found"
  else
    echo "$found"
  fi
}

broken=0
for folder in engine platform editor sharing app tools examples; do
  [[ -d $folder ]] || continue
  while IFS= read -r hit; do
    file="${hit%%:*}"
    rest="${hit#*:}"
    line="${rest%%:*}"
    text="${rest#*:}"
    [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*([\"\<])([^\">]+) ]] || continue
    quoted=0
    [[ ${BASH_REMATCH[1]} == '"' ]] && quoted=1
    name="${BASH_REMATCH[2]}"
    target="$(resolve "$file" "$name" "$quoted")"
    [[ -n $target ]] || continue
    owner="${target%%/*}"
    if [[ " ${allowed[$folder]} " != *" $owner "* ]]; then
      echo "$file:$line: includes $name ($target), but $folder/ may include only from: ${allowed[$folder]}"
      broken=1
    fi
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include' --include='*.h' --include='*.cpp' "$folder" || true)
done
if [[ $broken == 1 ]]; then
  echo "check-includes: includes against the dependency rule (DESIGN.md, Layout)" >&2
  exit 1
fi
echo "check-includes: every include follows the dependency rule"
