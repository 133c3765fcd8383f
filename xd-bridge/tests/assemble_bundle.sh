#!/bin/sh
# Lays out xd-bridge.app from its parts, as the macOS build does (layout
# "macos") or as GNUstep expects an application (layout "gnustep").
#   assemble_bundle.sh macos|gnustep SOURCE_DIR APP_DIR EXECUTABLE INTERFACE_FILE
# SOURCE_DIR holds Info.plist and the marker file; EXECUTABLE and
# INTERFACE_FILE are copied under the names the bundle needs.
set -eu

layout=$1 src=$2 app=$3 exe=$4 interface=$5

rm -rf "$app"
case $layout in
macos)
    mkdir -p "$app/Contents/MacOS" "$app/Contents/Resources"
    cp "$src/Info.plist" "$app/Contents/Info.plist"
    cp "$exe" "$app/Contents/MacOS/xd-bridge"
    resources=$app/Contents/Resources
    ;;
gnustep)
    # GNUstep's NSBundle finds neither Contents/Info.plist nor Contents/MacOS.
    mkdir -p "$app/Resources"
    cp "$src/Info.plist" "$app/Resources/Info-gnustep.plist"
    cp "$exe" "$app/xd-bridge"
    resources=$app/Resources
    ;;
*)
    echo "assemble_bundle.sh: unknown layout '$layout'" >&2
    exit 2
    ;;
esac
cp "$src/xd.toquorvane" "$resources/"
cp "$interface" "$resources/"
