#!/usr/bin/env bash
# Authenticode signing of the shipped program, as a release would do it with
# a real certificate: a throwaway self-signed certificate (made here, in this
# run's own temporary folder, and deleted with it) signs a copy of the
# program with osslsigncode; the signature must verify against that
# certificate, an unsigned or altered copy must not, and the signed program
# must still run.
#   sign_test.sh UPDATER_EXE WINE_DIR
set -uo pipefail
updater=$1 wine_dir=$2
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
check() { # check DESCRIPTION COMMAND...
  local what=$1; shift
  if "$@"; then echo "PASS: $what"; else echo "FAIL: $what"; failures=$((failures + 1)); fi
}

openssl req -x509 -newkey rsa:2048 -nodes -days 2 -keyout "$tmp/key.pem" -out "$tmp/cert.pem" \
  -subj "/CN=Quorvane test signing/O=Quorvane" -addext "extendedKeyUsage=codeSigning" \
  >"$tmp/openssl.txt" 2>&1 || { cat "$tmp/openssl.txt"; echo "FAIL: make a certificate"; exit 1; }
cp "$updater" "$tmp/unsigned.exe"
osslsigncode sign -certs "$tmp/cert.pem" -key "$tmp/key.pem" -h sha256 \
  -n "Quorvane update helper" -in "$tmp/unsigned.exe" -out "$tmp/quorvane-updater.exe" \
  >"$tmp/sign.txt" 2>&1
check "osslsigncode signs the program" [ $? = 0 ]
cat "$tmp/sign.txt" | sed 's/^/    /'

verify() { osslsigncode verify -in "$1" -CAfile "$tmp/cert.pem" >"$tmp/verify.txt" 2>&1; }
verify "$tmp/quorvane-updater.exe"
check "the signature verifies against the certificate" [ $? = 0 ]
grep -E 'Subject|Signature verification|Text description' "$tmp/verify.txt" | sort -u | sed 's/^/    /'
check "the signer is the certificate's subject" \
  grep -q 'Subject: /CN=Quorvane test signing/O=Quorvane' "$tmp/verify.txt"
! verify "$tmp/unsigned.exe"
check "the unsigned program has no signature that verifies" [ $? = 0 ]
# One byte of the code changed after signing: the digest no longer matches.
cp "$tmp/quorvane-updater.exe" "$tmp/altered.exe"
printf '\x90' | dd of="$tmp/altered.exe" bs=1 seek=1100 conv=notrunc status=none
! verify "$tmp/altered.exe"
check "an altered signed program does not verify" [ $? = 0 ]

bash "$here/../wine/run.sh" "$wine_dir" "$tmp/quorvane-updater.exe" -v >"$tmp/out.txt" 2>"$tmp/err.txt"
rc=$?
check "the signed program runs under Wine (-v exits 0, got $rc)" [ $rc = 0 ]
check "and prints its version line" grep -q -x $'Quorvane Update v0.7.1\r\\?' "$tmp/err.txt"
[ $failures = 0 ] || { echo "signing: $failures failure(s)"; sed 's/^/    err: /' "$tmp/err.txt"; exit 1; }
echo "signing: all checks passed"
