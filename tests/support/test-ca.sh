#!/usr/bin/env bash
# Makes a throw-away certificate authority and one server certificate issued
# by it for the host names given, valid for two days.
# Usage: test-ca.sh <folder> <host name>...
# Leaves in <folder>: ca.pem, server.pem, server.key, and certs/, a folder of
# trusted certificates holding only the CA under its hashed name, ready to be
# bind-mounted over /etc/ssl/certs inside a private mount namespace.
set -euo pipefail

fail() { echo "test CA: $*" >&2; exit 1; }
[[ $# -ge 2 ]] || fail "usage: test-ca.sh <folder> <host name>..."
command -v openssl >/dev/null || fail "openssl is not installed"

dir=$1; shift
mkdir -p "$dir/certs"
cd "$dir"

names=""
for host in "$@"; do names+="${names:+,}DNS:$host"; done

openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Valmorinde Test CA" \
  -keyout ca.key -out ca.pem \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
  2>/dev/null || fail "could not make the CA"
openssl req -newkey rsa:2048 -nodes -subj "/CN=$1" -keyout server.key -out server.csr \
  2>/dev/null || fail "could not make the server request"
printf 'subjectAltName=%s\nextendedKeyUsage=serverAuth\nbasicConstraints=CA:FALSE\n' "$names" >server.ext
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 \
  -extfile server.ext -out server.pem 2>/dev/null || fail "could not issue the server certificate"
rm -f server.csr server.ext ca.srl ca.key
cp ca.pem certs/valmorinde-test-ca.pem
openssl rehash certs >/dev/null 2>&1 || fail "could not hash the trusted folder"
