#!/usr/bin/env bash
# Installs what is missing, builds, and starts Vexmar.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/tools/setup.sh"
"$here/tools/build.sh"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run: no display; start it under a virtual one with: xvfb-run -a $here/build/vexmar"
  exit 0
fi
exec "$here/build/vexmar"
