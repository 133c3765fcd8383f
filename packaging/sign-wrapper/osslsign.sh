#!/bin/sh
# Signs FILE in place with Debian's osslsigncode: the Linux half of ISCC's
# sign tool under Wine, run by sign-wrapper.exe (see packaging/README.md,
# "Signing").
#   osslsign.sh PKCS12_FILE PASSWORD_FILE FILE [OSSLSIGNCODE_SIGN_OPTION...]
# The certificate's password is read from PASSWORD_FILE, never taken from
# the command line. Further options go to "osslsigncode sign" as they are:
# -ts URL for a timestamp, -n TEXT for the description, -i URL.
set -eu
[ $# -ge 3 ] || { echo "usage: osslsign.sh PKCS12_FILE PASSWORD_FILE FILE [OPTION...]" >&2; exit 2; }
pkcs12=$1 password_file=$2 file=$3
shift 3
# osslsigncode writes a new file; it replaces FILE only once it is whole.
signed="$file.signed"
trap 'rm -f "$signed"' EXIT
osslsigncode sign -pkcs12 "$pkcs12" -readpass "$password_file" -h sha256 "$@" \
  -in "$file" -out "$signed"
mv -f "$signed" "$file"
