#!/usr/bin/env bash
# Signs one release artifact for the updater with minisign and prints the base64 text of the
# signature file, the form the update manifest's `signature` takes (ARTIFACT.minisig is kept).
# The signature's trusted comment, which the signature covers, names the release:
#   vexmar VERSION PLATFORM
# The updater installs an artifact only when that comment names exactly the `version` of the
# manifest and the platform entry that offers it, so a release can never be offered as another.
#   tools/sign_release.sh VERSION PLATFORM ARTIFACT [SECRET_KEY]
# VERSION as the manifest writes it (0.2.0); PLATFORM its key (linux-x86_64, windows-x86_64);
# SECRET_KEY defaults to ~/.vexmar-update-keys/vexmar.key, made by tools/make_update_keys.sh
# (minisign asks for its password unless it was made unencrypted).
set -euo pipefail
if [ $# -lt 3 ] || [ $# -gt 4 ]; then
  echo "usage: tools/sign_release.sh VERSION PLATFORM ARTIFACT [SECRET_KEY]" >&2
  exit 2
fi
version=$1
platform=$2
artifact=$3
key=${4:-"$HOME/.vexmar-update-keys/vexmar.key"}

# The updater compares the comment word for word: each value must be one word of its form.
semver='^v?[0-9]+\.[0-9]+\.[0-9]+(-[0-9A-Za-z.-]+)?(\+[0-9A-Za-z.-]+)?$'
platform_key='^[A-Za-z0-9_]+(-[A-Za-z0-9_]+)+$'
if ! [[ $version =~ $semver ]]; then
  echo "sign_release: '$version' is not a version such as 0.2.0" >&2
  exit 2
fi
if ! [[ $platform =~ $platform_key ]]; then
  echo "sign_release: '$platform' is not a platform key such as linux-x86_64" >&2
  exit 2
fi
if [ ! -f "$artifact" ]; then
  echo "sign_release: no artifact at $artifact" >&2
  exit 2
fi
if [ ! -f "$key" ]; then
  echo "sign_release: no secret key at $key (make one with tools/make_update_keys.sh)" >&2
  exit 2
fi

minisign -S -s "$key" -m "$artifact" -x "$artifact.minisig" \
  -c "signature of vexmar $version for $platform" -t "vexmar $version $platform" >&2
base64 -w0 "$artifact.minisig"
echo
