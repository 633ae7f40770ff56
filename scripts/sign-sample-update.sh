#!/bin/sh
# Offers a client update on a web folder served as the service (share/web for scripts/run.sh):
# qorsa2.zip holding the client program, and qorsa2.zip.sig signed with a key file.
#
#   scripts/sign-sample-update.sh CLIENT_PROGRAM VERSION WEB_FOLDER [KEY_FILE]
#
# KEY_FILE defaults to share/keys/sample-signing-key.txt, the SAMPLE key whose public half a
# build without QORSA_UPDATE_PUBLIC_KEY trusts for a service on this machine only. The signer is
# qorsa-sign from the build (QORSA_SIGN overrides where it is looked for).
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
[ $# -ge 3 ] || { echo "usage: $0 CLIENT_PROGRAM VERSION WEB_FOLDER [KEY_FILE]" >&2; exit 2; }
client=$1 version=$2 web=$3 key=${4:-$here/share/keys/sample-signing-key.txt}
sign=${QORSA_SIGN:-$here/build/test/src/tools/qorsa-sign}
[ -x "$sign" ] || { echo "$0: no qorsa-sign at $sign (build the qorsa-sign target)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The package holds the client under the name the update copy starts.
cp "$client" "$work/qorsa"
(cd "$work" && cmake -E tar cf qorsa2.zip --format=zip qorsa)
cp "$work/qorsa2.zip" "$web/qorsa2.zip"
"$sign" sign "$key" "$web/qorsa2.zip" update "$version"
echo "signed update $version in $web/qorsa2.zip (+ .sig)"
