#!/usr/bin/env bash
# Lists every C and C++ file that clang-format (the style of .clang-format) would change and
# exits non-zero when there is one. `tools/check_format.sh --fix` formats them instead.
set -uo pipefail
cd "$(dirname "$0")/.."
changed=0
while read -r file; do
  if [ "${1:-}" = "--fix" ]; then
    clang-format -i "$file"
  elif ! clang-format --dry-run -Werror "$file" >/dev/null 2>&1; then
    echo "format: $file"
    changed=$((changed + 1))
  fi
done < <(git ls-files '*.cpp' '*.h' '*.c')
if [ "$changed" -gt 0 ]; then echo "format: $changed files differ from .clang-format (tools/check_format.sh --fix)"; exit 1; fi
echo "format: every file as .clang-format has it"
