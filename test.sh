#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test suite: the native unit tests, the
# same engine tests under AddressSanitizer and UBSan, the page's unit tests, the fuzz smoke
# runs and the end-to-end tests of the real program under Xvfb. Ends with one summary line.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cd "$here"
"$here/tools/setup.sh" || exit 1
"$here/tools/build.sh" || { echo "test: build failed"; exit 1; }

passed=0
failed=0
logs=$(mktemp -d)
count() { passed=$((passed + ${1:-0})); failed=$((failed + ${2:-0})); }

run_ctest() {  # build dir, label
  local log="$logs/ctest-$2.log"
  ctest --test-dir "$1" -j"$(nproc)" --output-on-failure --timeout 300 >"$log" 2>&1
  local rc=$?
  tail -n 40 "$log" | grep -vE '^\s*[0-9]+/[0-9]+ Test' || true
  local line total bad
  line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -1)
  total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")
  bad=$(sed -E 's/.*passed, ([0-9]+) tests? failed.*/\1/' <<<"$line")
  if [ -z "$line" ]; then count 0 1; return; fi
  count $((total - bad)) "$bad"
  [ $rc -eq 0 ] || [ "$bad" -gt 0 ] || count 0 1
}

echo "== native unit tests"
run_ctest build native

echo "== engine tests under AddressSanitizer + UBSan"
if cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVEXMAR_SANITIZE=ON -DVEXMAR_SHELL=OFF \
     -DVEXMAR_BENCH=OFF >/dev/null && cmake --build build-asan -j"$(nproc)" >"$logs/asan-build.log" 2>&1; then
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run_ctest build-asan asan
else
  tail -n 30 "$logs/asan-build.log"; count 0 1
fi

echo "== page unit tests"
(cd ui && npx vitest run --reporter=default) >"$logs/vitest.log" 2>&1
rc=$?
tail -n 15 "$logs/vitest.log"
v_pass=$(grep -E '^\s*Tests\s' "$logs/vitest.log" | grep -oE '[0-9]+ passed' | grep -oE '[0-9]+' | head -1)
v_fail=$(grep -E '^\s*Tests\s' "$logs/vitest.log" | grep -oE '[0-9]+ failed' | grep -oE '[0-9]+' | head -1)
count "${v_pass:-0}" "${v_fail:-0}"
[ $rc -eq 0 ] || [ "${v_fail:-0}" -gt 0 ] || count 0 1

if [ -x tools/fuzz_smoke.sh ]; then
  echo "== fuzz smoke runs"
  if tools/fuzz_smoke.sh >"$logs/fuzz.log" 2>&1; then count 1 0; else tail -n 30 "$logs/fuzz.log"; count 0 1; fi
fi

if compgen -G "tests/e2e/test_*.py" >/dev/null; then
  echo "== end-to-end tests (real program under Xvfb)"
  /usr/bin/python3 -m pytest -q -p no:cacheprovider tests/e2e >"$logs/e2e.log" 2>&1
  rc=$?
  tail -n 25 "$logs/e2e.log"
  line=$(grep -E '^=+ .*(passed|failed|error).* in [0-9.]+s' "$logs/e2e.log" | tail -1)
  p=$(grep -oE '[0-9]+ passed' <<<"$line" | grep -oE '[0-9]+'); f=$(grep -oE '[0-9]+ failed' <<<"$line" | grep -oE '[0-9]+')
  e=$(grep -oE '[0-9]+ errors?' <<<"$line" | grep -oE '[0-9]+')
  count "${p:-0}" $(( ${f:-0} + ${e:-0} ))
  [ $rc -eq 0 ] || [ $(( ${f:-0} + ${e:-0} )) -gt 0 ] || count 0 1
fi

rm -rf "$logs"
echo
echo "tests: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
