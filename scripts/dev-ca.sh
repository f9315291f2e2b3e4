#!/usr/bin/env bash
# Creates, once per machine, the local certificate authority and the localhost certificate
# the local services serve. Prints the data folder's CA directory.
set -euo pipefail

data="${KORVO_DEV_DATA:-${XDG_DATA_HOME:-$HOME/.local/share}/korvonote-dev}"
dir="$data/ca"
mkdir -p "$dir"
chmod 700 "$dir"
umask 077

if [ ! -s "$dir/ca.pem" ] || [ ! -s "$dir/ca.key" ]; then
  openssl req -x509 -new -nodes -newkey ec -pkeyopt ec_paramgen_curve:P-256 \
    -keyout "$dir/ca.key" -out "$dir/ca.pem" -days 3650 \
    -subj "/CN=KorvoNote local development CA" \
    -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
  rm -f "$dir/localhost.pem" "$dir/localhost.key"
fi

if [ ! -s "$dir/localhost.pem" ] || [ ! -s "$dir/localhost.key" ]; then
  ext="$(mktemp)"
  trap 'rm -f "$ext" "$dir/localhost.csr"' EXIT
  printf '%s\n' "basicConstraints=CA:FALSE" "keyUsage=critical,digitalSignature" \
    "extendedKeyUsage=serverAuth" "subjectAltName=DNS:localhost,IP:127.0.0.1" >"$ext"
  openssl req -new -nodes -newkey ec -pkeyopt ec_paramgen_curve:P-256 \
    -keyout "$dir/localhost.key" -out "$dir/localhost.csr" -subj "/CN=localhost" 2>/dev/null
  openssl x509 -req -in "$dir/localhost.csr" -CA "$dir/ca.pem" -CAkey "$dir/ca.key" \
    -CAcreateserial -out "$dir/localhost.pem" -days 825 -extfile "$ext" 2>/dev/null
fi

chmod 600 "$dir/ca.key" "$dir/localhost.key"
chmod 644 "$dir/ca.pem" "$dir/localhost.pem"
echo "$dir"
