#!/usr/bin/env bash
# Installs what is missing, builds (compiler warnings are errors), and runs every test suite:
# the native unit tests, the same engine tests under AddressSanitizer and UBSan, the page's
# unit tests, the code checks (formatting, clang-tidy, layer includes, page lint, the Release
# build), the fuzz smoke runs and the end-to-end tests of the real program under Xvfb. Ends
# with one summary line.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cd "$here"
"$here/tools/setup.sh" || exit 1
VEXMAR_WERROR=ON "$here/tools/build.sh" || { echo "test: build failed"; exit 1; }

passed=0
failed=0
logs=$(mktemp -d)
count() { passed=$((passed + ${1:-0})); failed=$((failed + ${2:-0})); }

# Adds one suite's figures, read from its log by tools/suite_counts.py: a suite that did not
# report (crashed, stopped by its time limit, no summary) counts as one failure.
count_suite() {  # kind (ctest, vitest, pytest), log, exit code
  local figures
  figures=$(/usr/bin/python3 "$here/tools/suite_counts.py" "$1" "$2" "$3") || figures="0 1"
  # shellcheck disable=SC2086
  count $figures
}

# Runs a suite with a time limit far above its normal time, so a hang ends as a failure
# instead of holding the run. SIGINT first: pytest and ctest then tear down what they started.
limited() {  # seconds, command...
  local seconds=$1
  shift
  timeout -s INT -k 60 "$seconds" "$@"
  local rc=$?
  [ $rc -eq 124 ] && echo "test: stopped after ${seconds}s: $*" >&2
  return $rc
}

run_ctest() {  # build dir, label
  local log="$logs/ctest-$2.log"
  limited 3600 ctest --test-dir "$1" -j"$(nproc)" --output-on-failure --timeout 300 >"$log" 2>&1
  local rc=$?
  tail -n 40 "$log" | grep -vE '^\s*[0-9]+/[0-9]+ Test' || true
  count_suite ctest "$log" $rc
}

echo "== native unit tests"
run_ctest build native

echo "== engine tests under AddressSanitizer + UBSan"
if cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVEXMAR_SANITIZE=ON -DVEXMAR_SHELL=OFF \
     -DVEXMAR_BENCH=OFF -DVEXMAR_WERROR=ON >/dev/null && cmake --build build-asan -j"$(nproc)" >"$logs/asan-build.log" 2>&1; then
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run_ctest build-asan asan
else
  tail -n 30 "$logs/asan-build.log"; count 0 1
fi

echo "== page unit tests"
(cd ui && limited 1200 npx vitest run --reporter=default) >"$logs/vitest.log" 2>&1
rc=$?
tail -n 15 "$logs/vitest.log"
count_suite vitest "$logs/vitest.log" $rc

echo "== code checks (clang-format, clang-tidy, layers, page lint, Release build)"
for check in check_format tidy check_layers lint_page; do
  if limited 1800 "tools/$check.sh" >"$logs/$check.log" 2>&1; then
    tail -n 1 "$logs/$check.log"; count 1 0
  else
    tail -n 40 "$logs/$check.log"; count 0 1
  fi
done
# The optimiser's warnings differ from those of the build above: a packager's Release build
# must pass too.
if cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVEXMAR_WERROR=ON -DVEXMAR_SHELL=ON \
     -DVEXMAR_BENCH=OFF -DVEXMAR_FUZZ=OFF >/dev/null && limited 3600 cmake --build build-release -j"$(nproc)" \
     >"$logs/release.log" 2>&1; then
  echo "Release build passed"; count 1 0
else
  grep -E -B2 -A12 'error|FAILED' "$logs/release.log" | tail -n 60; count 0 1
fi

if [ -x tools/fuzz_smoke.sh ]; then
  echo "== fuzz smoke runs"
  if limited 3600 tools/fuzz_smoke.sh >"$logs/fuzz.log" 2>&1; then count 1 0; else tail -n 30 "$logs/fuzz.log"; count 0 1; fi
fi

if compgen -G "tests/e2e/test_*.py" >/dev/null; then
  echo "== end-to-end tests (real program under Xvfb)"
  limited 5400 /usr/bin/python3 -m pytest -q -p no:cacheprovider tests/e2e >"$logs/e2e.log" 2>&1
  rc=$?
  if grep -qE '^=+ (FAILURES|ERRORS) =+$' "$logs/e2e.log"; then
    # Each failure with the program's standard error and where its screenshot is.
    sed -n '/^=* \(FAILURES\|ERRORS\) =*$/,$p' "$logs/e2e.log"
  else
    tail -n 25 "$logs/e2e.log"
  fi
  count_suite pytest "$logs/e2e.log" $rc
fi

rm -rf "$logs"
echo
echo "tests: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
