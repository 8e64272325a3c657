#!/usr/bin/env bash
# Builds the libFuzzer harnesses (fuzz/, with clang) and runs each for SECONDS (default 30), all at
# once, under AddressSanitizer and UndefinedBehaviorSanitizer. Each starts from its corpus in
# fuzz/corpus/NAME, so the inputs that once failed run first; new inputs go to a temporary folder,
# a failing input to build-fuzz/artifacts/. Names after SECONDS pick harnesses (default: all).
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-30}"
shift || true
"$top/scripts/setup.sh"
build="${LUMAREX_FUZZ_BUILD:-$top/build-fuzz}"
cmake -S "$top/fuzz" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target fuzzers >/dev/null

names=("$@")
if [[ ${#names[@]} -eq 0 ]]; then
  for harness in "$top"/fuzz/*_fuzz.cpp; do
    name="$(basename "$harness" .cpp)"
    names+=("${name%_fuzz}")
  done
fi
artifacts="$build/artifacts"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$artifacts"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

pids=()
for name in "${names[@]}"; do
  mkdir -p "$work/$name"
  # A run of more than 10 seconds on one input is a hang; more than 2 GB is a runaway allocation.
  "$build/${name}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$artifacts/${name}-" "$work/$name" "$top/fuzz/corpus/$name" \
    >"$work/$name.log" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!names[@]}"; do
  name="${names[$i]}"
  if wait "${pids[$i]}"; then
    runs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/$name.log" | grep -o '[0-9]*$' || true)"
    echo "fuzz $name: ${seconds}s, ${runs:-?} inputs, no failure"
  else
    echo "fuzz $name: FAILED (input in $artifacts)"
    tail -n 40 "$work/$name.log"
    failed=1
  fi
done
exit "$failed"
