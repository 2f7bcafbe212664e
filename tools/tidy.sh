#!/usr/bin/env bash
# Runs clang-tidy (the checks of .clang-tidy) over the program's sources with the compile
# commands of a build folder (default build/). Exits non-zero on any finding.
# The files that include shell/startup.h are left out: it uses std::source_location, which
# Debian 12's clang-tidy 14 cannot compile against GCC 12's standard library.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
cd "$here"
mapfile -t sources < <(git ls-files 'src/*.cpp' | while read -r f; do
  grep -q '"shell/startup.h"' "$f" || echo "$f"
done)
log=$(mktemp)
printf '%s\n' "${sources[@]}" | xargs -P "$(nproc)" -n 4 clang-tidy -p "$build" --quiet >"$log" 2>/dev/null
status=$?
grep -E '(warning|error): ' "$log" | sort -u
rm -f "$log"
if [ $status -ne 0 ]; then echo "tidy: findings above"; exit 1; fi
echo "tidy: ${#sources[@]} files, no findings"
