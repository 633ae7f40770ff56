#!/usr/bin/env bash
# Makes, once, a certificate for a lobby on this machine (localhost and 127.0.0.1) in FOLDER:
# ca.pem, the authority the local client trusts through --lobby-ca, and lobby.pem with
# lobby-key.pem for qorsa-lobbyd --tls-cert/--tls-key. Existing files are kept; the keys are
# readable by their owner only and are made here, never taken from the repository.
#
#   scripts/local-lobby-cert.sh FOLDER
set -euo pipefail
dir=${1:?usage: $0 FOLDER}
[ -s "$dir/ca.pem" ] && [ -s "$dir/lobby.pem" ] && [ -s "$dir/lobby-key.pem" ] && exit 0
mkdir -p "$dir"
chmod 700 "$dir"
umask 077
ec=(-newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes)
openssl req -x509 "${ec[@]}" -days 3650 -subj "/CN=QORSA local lobby authority" \
  -keyout "$dir/ca-key.pem" -out "$dir/ca.pem" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
  2>/dev/null
openssl req "${ec[@]}" -subj "/CN=localhost" -keyout "$dir/lobby-key.pem" \
  -out "$dir/lobby.csr" 2>/dev/null
printf '%s\n' "subjectAltName=DNS:localhost,IP:127.0.0.1" "basicConstraints=CA:FALSE" \
  "keyUsage=critical,digitalSignature" "extendedKeyUsage=serverAuth" > "$dir/lobby.ext"
openssl x509 -req -in "$dir/lobby.csr" -CA "$dir/ca.pem" -CAkey "$dir/ca-key.pem" \
  -CAcreateserial -days 825 -extfile "$dir/lobby.ext" -out "$dir/lobby.pem" 2>/dev/null
rm -f "$dir/lobby.csr" "$dir/lobby.ext" "$dir/ca.srl"
echo "Made a certificate for the local lobby in $dir"
