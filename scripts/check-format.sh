#!/usr/bin/env bash
# Checks C++ files against .clang-format: the given files, or every tracked .h and .cpp file.
# Prints what clang-format would change in each file that differs and fails when one does.
# Usage: scripts/check-format.sh [FILE ...]
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$top"
if ! command -v clang-format >/dev/null; then
  echo "check-format: clang-format is missing (scripts/setup.sh installs it)" >&2
  exit 2
fi

if [[ $# -gt 0 ]]; then
  files=("$@")
else
  mapfile -t files < <(git ls-files -- '*.h' '*.cpp')
fi

differing=0
changed=0
for file in "${files[@]}"; do
  [[ $file == *.h || $file == *.cpp ]] || continue
  if [[ ! -f $file ]]; then
    echo "check-format: $file: not found" >&2
    exit 2
  fi
  if ! change="$(clang-format --style=file "$file" | diff -u --label "$file" --label "$file (formatted)" "$file" -)"; then
    echo "$change"
    differing=$((differing + 1))
    changed=$((changed + $(grep -c '^-[^-]\|^-$' <<<"$change" || true)))
  fi
done
if [[ $differing -gt 0 ]]; then
  echo "check-format: $differing files differ from .clang-format ($changed lines would change)" >&2
  exit 1
fi
echo "check-format: ${#files[@]} files match .clang-format"
