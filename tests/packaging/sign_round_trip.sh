#!/usr/bin/env bash
# Signing at build time: the real ISCC under Wine compiles the sample script
# with /DSignUpdater and a sign tool qvsign that is sign-wrapper.exe running
# packaging/sign-wrapper/osslsign.sh (Debian's osslsigncode). Setup, the
# uninstaller it installs and the updater it stores must verify against the
# certificate; a wrong password, or SignUpdater in a script without a sign
# tool, must stop the compile; the signed Setup and uninstaller must still
# install and uninstall.
#
#   sign_round_trip.sh --updater quorvane-updater.exe --wrapper sign-wrapper.exe
#                      --sign-script osslsign.sh --standin standin_app.exe
#                      --script quorvane.iss --innosetup DIR --wine DIR --work DIR
#
# The certificate is a throwaway self-signed one, made with openssl in a
# temporary folder of this run and deleted with it; its password is in a
# file there, as a CI job would keep it.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/round_trip_lib.sh"
mode=32
parse_options sign_round_trip.sh --updater=updater --wrapper=wrapper --sign-script=sign_script \
  --standin=standin --script=script --innosetup=innosetup --wine=wine_dir --work=work -- "$@"

keys=$(mktemp -d)
cleanup() {
  rm -rf "$keys"
  end_prefix_in_use
}
trap cleanup EXIT

rm -rf "$work"
mkdir -p "$work"
ensure_innosetup

# --- The certificate: a PKCS#12 file whose password is in a file -------------
openssl rand -hex 16 > "$keys/password.txt"
echo "not the password" > "$keys/wrong-password.txt"
{ openssl req -x509 -newkey rsa:2048 -nodes -days 2 -keyout "$keys/key.pem" -out "$keys/cert.pem" \
    -subj "/CN=Quorvane test signing/O=Quorvane" -addext "extendedKeyUsage=codeSigning" &&
  openssl pkcs12 -export -inkey "$keys/key.pem" -in "$keys/cert.pem" -out "$keys/cert.pfx" \
    -passout "file:$keys/password.txt" && rm "$keys/key.pem"; } >"$keys/openssl.txt" 2>&1 \
  || { cat "$keys/openssl.txt"; die "make a certificate"; }
verify() { # verify FILE: the signature verifies against the test certificate
  osslsigncode verify -in "$1" -CAfile "$keys/cert.pem" >"$work/verify-$(basename "$1").txt" 2>&1
}
signed_by_test_certificate() { # signed_by_test_certificate FILE
  verify "$1" && grep -q 'Subject: /CN=Quorvane test signing/O=Quorvane' "$work/verify-$(basename "$1").txt"
}

make_payload "$work/v1" 1.0.0
fresh_prefix "$work/prefix" || die "make a prefix"
export WINEPREFIX="$work/prefix"
timing "Inno Setup, certificate and prefix ready"

# --- The wrapper alone: arguments, paths and exit codes reach across ---------
cat > "$work/record-args.sh" <<'EOF'
#!/bin/sh
out=$1; shift
printf '%s\n' "$@" > "$out"
exit 5
EOF
chmod +x "$work/record-args.sh"
bounded 30 wine "$wrapper" "$(winpath "$work/record-args.sh")" "$(winpath "$work/args.txt")" \
  "two words" 'a "quoted" one\' 'back\\slash\"' '' 'Grüße ✓' "$(winpath "$work/v1")" '$HOME' \
  >"$work/wrapper-out.txt" 2>&1
rc=$?
check "the wrapper exits with the command's exit code (5, got $rc)" [ $rc = 5 ]
printf '%s\n' "two words" 'a "quoted" one\' 'back\\slash\"' '' 'Grüße ✓' "$work/v1" '$HOME' \
  > "$work/args-expected.txt"
check "the command gets every argument as given, Windows paths as Unix paths" \
  same_lines "$work/args-expected.txt" "$work/args.txt"
bounded 30 wine "$wrapper" /nonexistent/sign-tool "$(winpath "$work/v1")" >"$work/missing-out.txt" 2>&1
rc=$?
check "a command that does not exist fails at once with the shell's 127 (got $rc)" [ $rc = 127 ]
check "and says so" grep -q 'not found' "$work/missing-out.txt"
leftovers=$(find "$WINEPREFIX/drive_c/users" -iname 'qvs*')
check "the wrapper leaves no marker files behind" [ -z "$leftovers" ]

# --- Compile with the sign tool ------------------------------------------------
# ISCC signs the updater's source file in place (signonce): a copy of it.
cp "$updater" "$work/quorvane-updater.exe"
sign_tool() { # sign_tool PASSWORD_FILE: the /S option naming qvsign
  echo "/Sqvsign=\$q$(winpath "$wrapper")\$q $sign_script $keys/cert.pfx $1 \$f -n \$qQuorvane signing test\$q"
}
compile setup-signed 1.0.0 "$work/v1" "$work/quorvane-updater.exe" /DSignUpdater \
  "$(sign_tool "$keys/password.txt")"
check "ISCC compiles with /DSignUpdater and the wrapped sign tool" [ $? = 0 ]
timing "signed installer compiled"
check "Setup is signed by the test certificate" signed_by_test_certificate "$work/out/setup-signed.exe"
check "with the description given on the sign tool's command line" \
  grep -q 'Text description: Quorvane signing test' "$work/verify-setup-signed.exe.txt"
check "the updater ISCC stored is signed by the test certificate" \
  signed_by_test_certificate "$work/quorvane-updater.exe"
! verify "$updater"
check "the build's own updater is left unsigned" [ $? = 0 ]
before=$(sha256sum < "$work/quorvane-updater.exe")
compile setup-signed-again 1.0.0 "$work/v1" "$work/quorvane-updater.exe" /DSignUpdater \
  "$(sign_tool "$keys/password.txt")"
check "a second compile with the signed updater succeeds" [ $? = 0 ]
check "and leaves the updater's signature as it was (signonce)" \
  [ "$before" = "$(sha256sum < "$work/quorvane-updater.exe")" ]

cp "$updater" "$work/unsigned-updater.exe"
compile setup-wrong-password 1.0.0 "$work/v1" "$work/unsigned-updater.exe" /DSignUpdater \
  "$(sign_tool "$keys/wrong-password.txt")" >/dev/null
rc=$?
check "a wrong password stops the compile (ISCC exit code $rc)" [ $rc != 0 ]
check "and ISCC reports the sign tool's exit code" \
  grep -q 'Sign Tool command failed with exit code 0x' "$work/iscc-setup-wrong-password.txt"
check "and writes no Setup" [ ! -e "$work/out/setup-wrong-password.exe" ]
# A script of one's own that asks for SignUpdater but has no sign tool: ISCC
# would ignore signonce and ship the updater unsigned.
cat > "$work/no-sign-tool.iss" <<ISS
[Setup]
AppName=Quorvane
AppVersion=1.0.0
DefaultDirName={autopf}\\Quorvane
CloseApplications=no
#include "$(winpath "$(dirname "$script")/updater.isi")"
[Files]
Source: "$(winpath "$work/v1")\\*"; Excludes: "\\tools"; DestDir: "{code:PayloadDir}"; Flags: recursesubdirs
Source: "$(winpath "$work/v1")\\tools\\*"; DestDir: "{app}\\tools"; Flags: recursesubdirs
ISS
wine "$iscc" /Q "/O$(winpath "$work/out")" /Fno-sign-tool /DSignUpdater \
  "/DPayloadDir=$(winpath "$work/v1")" /DToolsRouted "/DUpdaterExe=$(winpath "$work/unsigned-updater.exe")" "$(sign_tool "$keys/password.txt")" \
  "$(winpath "$work/no-sign-tool.iss")" > "$work/iscc-no-sign-tool.txt" 2>&1
rc=$?
check "SignUpdater without SignTool= in [Setup] stops the compile (ISCC exit code $rc)" [ $rc != 0 ]
check "and says to add SignTool=" grep -q 'add SignTool=<name> to \[Setup\]' "$work/iscc-no-sign-tool.txt"
check "and the updater is left unsigned" \
  [ "$(sha256sum < "$updater")" = "$(sha256sum < "$work/unsigned-updater.exe")" ]
timing "three more compiles"

# --- Install and uninstall with the signed programs ------------------------------
app_win='C:\Signed\Quorvane'
app=$(unixpath "$app_win")
setup setup-signed install "/DIR=$app_win"
rc=$?
check "the signed Setup installs (exit code $rc)" [ $rc = 0 ]
check "the installed uninstaller is signed by the test certificate" signed_by_test_certificate "$app/unins000.exe"
# A signed uninstaller keeps its texts in unins000.msg beside it.
check "the signed uninstaller's texts are in unins000.msg" [ -f "$app/unins000.msg" ]
check "the installed folder holds the payload" \
  same_lines <(listing "$work/v1") <(listing_without_uninstaller "$app" | grep -v -x './unins000.msg')
uninstall "$app_win"
rc=$?
check "the signed uninstaller uninstalls (exit code $rc)" [ $rc = 0 ]
check "and nothing of the installation is left" [ ! -e "$app" ]
timing "installed and uninstalled"

if [ $failures != 0 ]; then
  for f in "$work"/verify-*.txt "$work"/iscc-*.txt; do echo "--- $f"; sed 's/^/    /' "$f"; done
  echo "signing at build time: $failures failure(s)"
  exit 1
fi
echo "signing at build time: all checks passed"
