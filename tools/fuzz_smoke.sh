#!/usr/bin/env bash
# Builds every libFuzzer harness (tests/fuzz/fuzz_*.cpp) with clang in build-fuzz and runs each
# for a short while over a copy of its seed corpus: the workbook fixtures whose extension
# matches the harness name (fuzz_xlsx takes *.xlsx, fuzz_ods *.ods, ...) and the files in
# tests/fuzz/seeds/<harness>/ when that folder exists. Exits non-zero when
# a build fails or any run finds a crash, a leak or an out-of-memory input.
# Each run is a fixed number of inputs from a fixed seed, so a smoke run in CI explores the same
# inputs every time and cannot turn red by chance; FUZZ_RUNS sets that number (default 20000)
# and FUZZ_SECONDS caps the time per harness (default 120). Longer exploratory runs:
# FUZZ_RUNS=-1 FUZZ_SECONDS=600 tools/fuzz_smoke.sh.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="$here/build-fuzz"
seconds=${FUZZ_SECONDS:-120}
runs=${FUZZ_RUNS:-20000}

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DVEXMAR_FUZZ=ON -DVEXMAR_SHELL=OFF -DVEXMAR_BENCH=OFF -DVEXMAR_WERROR=ON >/dev/null

harnesses=()
for src in "$here"/tests/fuzz/fuzz_*.cpp; do
  harnesses+=("$(basename "$src" .cpp)")
done
cmake --build "$build" --target "${harnesses[@]}" -j"$(nproc)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for harness in "${harnesses[@]}"; do
  extension=${harness#fuzz_}
  corpus="$work/$harness"
  mkdir -p "$corpus"
  find "$here/tests/fixtures/workbooks" -maxdepth 1 -type f -iname "*.$extension" -exec cp {} "$corpus/" \;
  if [ -d "$here/tests/fuzz/seeds/$harness" ]; then cp "$here/tests/fuzz/seeds/$harness"/* "$corpus/"; fi
  echo "fuzz: $harness, $runs runs (at most ${seconds}s) over $(ls "$corpus" | wc -l) seeds"
  if ! (cd "$work" && "$build/tests/fuzz/$harness" "$corpus" -seed=1 -runs="$runs" -max_total_time="$seconds" -rss_limit_mb=2048 \
        -timeout=25 -print_final_stats=1 >"$work/$harness.log" 2>&1); then
    echo "fuzz: $harness FAILED"
    tail -n 60 "$work/$harness.log"
    status=1
  else
    grep -E "stat::number_of_executed_runs|Done" "$work/$harness.log" | tail -2
  fi
done
exit $status
