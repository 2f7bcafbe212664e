#!/usr/bin/env bash
# Makes the update-signing key pair with minisign into a folder OUTSIDE the repository
# (default: ~/.vexmar-update-keys; give another as the first argument) and prints the public
# key's base64 text, the form VEXMAR_UPDATE_PUBKEY takes. Only the public half belongs in the
# repository (config/update-public-key.txt); the secret key never does.
# Each release is then signed with tools/sign_release.sh.
#   tools/make_update_keys.sh [KEY_DIR] [--unencrypted]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-"$HOME/.vexmar-update-keys"}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
case "$dir/" in
  "$here"/*) echo "make_update_keys: refusing to write keys inside the repository ($dir)" >&2; exit 1 ;;
esac
if [ -e "$dir/vexmar.key" ]; then
  echo "make_update_keys: $dir/vexmar.key exists; not overwriting it" >&2
  exit 1
fi
umask 077
# Without --unencrypted minisign asks for a password that protects the secret key.
minisign -G -p "$dir/vexmar.pub" -s "$dir/vexmar.key" ${2:+-W}
echo "secret key: $dir/vexmar.key (keep it out of the repository)"
echo "public key file: $dir/vexmar.pub"
echo "VEXMAR_UPDATE_PUBKEY (base64 of the public key file):"
base64 -w0 "$dir/vexmar.pub"
echo
