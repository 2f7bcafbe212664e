#!/usr/bin/env bash
# Builds the page into out/ and the native program into build/ (Release, with debug info).
# VEXMAR_WERROR=ON in the environment makes compiler warnings errors (test.sh sets it).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here/ui"
npm run --silent build
cd "$here"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXMAR_WERROR="${VEXMAR_WERROR:-OFF}" >/dev/null
cmake --build build -j"$(nproc)"
