#!/usr/bin/env bash
# Installs what building, running and testing Vexmar needs on Debian 12, skipping whatever is
# already there: one apt-get line for the system packages, then the page's npm packages from
# the committed lock file.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

packages=(
  build-essential cmake ninja-build pkg-config clang clang-format clang-tidy libclang-rt-14-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev zlib1g-dev libzip-dev libexpat1-dev
  libbrotli-dev libsodium-dev libcurl4-openssl-dev nlohmann-json3-dev libgtest-dev libbenchmark-dev
  xvfb xauth x11-utils xdotool imagemagick webkit2gtk-driver python3 python3-selenium python3-pytest
  python3-openpyxl
  minisign openssl nodejs
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if ! command -v npm >/dev/null 2>&1; then missing+=(npm); fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq -o DPkg::Lock::Timeout=600 --no-install-recommends "${missing[@]}"
fi

# The page's packages, exactly as locked; skipped when the lock has not changed since.
cd "$here/ui"
stamp=node_modules/.vexmar-lock-stamp
if [ ! -f "$stamp" ] || ! cmp -s package-lock.json "$stamp"; then
  npm ci --no-audit --no-fund --loglevel=error
  cp package-lock.json "$stamp"
fi
