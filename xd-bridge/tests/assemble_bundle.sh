#!/bin/sh
# Lays out xd-bridge.app as GNUstep expects an application: GNUstep's NSBundle
# finds neither Contents/Info.plist nor Contents/MacOS, and loads the
# interface file uncompiled.
#   assemble_bundle.sh SOURCE_DIR APP_DIR EXECUTABLE
# SOURCE_DIR holds Info.plist, MainMenu.xib and the marker file.
set -eu

src=$1 app=$2 exe=$3

rm -rf "$app"
mkdir -p "$app/Resources"
cp "$src/Info.plist" "$app/Resources/Info-gnustep.plist"
cp "$exe" "$app/xd-bridge"
cp "$src/xd.toquorvane" "$src/MainMenu.xib" "$app/Resources/"
