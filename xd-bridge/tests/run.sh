#!/usr/bin/env bash
# The Linux checks of xd-bridge, headless and offline:
#  - the sources compile for x86_64-apple-macos10.12 under ARC against the
#    stand-in SDK headers in apple-stubs/, and `window` is a weak atomic property;
#  - the sources build into a GNUstep application (with the gnustep/ layer);
#  - the delegate's registration and hand-over (handler_tests.m);
#  - an assembled macOS-layout bundle (bundle_check.m).
# Usage: xd-bridge/tests/run.sh [BUILD_DIR]   (default: build/xd-bridge in the repository)
# Needs clang and GNUstep: apt-get install clang libgnustep-gui-dev gnustep-make gobjc
set -u

tests=$(cd "$(dirname "$0")" && pwd)
src=$(dirname "$tests")
build=${1:-$(dirname "$src")/build/xd-bridge}
mkdir -p "$build" && build=$(cd "$build" && pwd) || exit 2

passed=0
failed=0

pass() { passed=$((passed + 1)); echo "ok - $1"; }
fail() { failed=$((failed + 1)); echo "not ok - $1"; }

# Runs a command quietly as one check; its output is shown only on failure.
check() {
    local name=$1 out
    shift
    if out=$("$@" 2>&1); then
        pass "$name"
    else
        fail "$name"
        printf '%s\n' "$out" | sed 's/^/    /'
    fi
}

# A build step: silent when it works, one failure when it does not.
step() {
    local name=$1 out
    shift
    if ! out=$("$@" 2>&1); then
        fail "$name"
        printf '%s\n' "$out" | sed 's/^/    /'
    fi
}

# Runs a test program that prints "ok - " / "not ok - " lines and counts them.
# A program that fails without saying why counts as one more failure.
tally() {
    local name=$1 out rc ok notok
    shift
    out=$("$@" 2>"$build/$name.stderr")
    rc=$?
    printf '%s\n' "$out" | grep -E '^(not )?ok - '
    ok=$(printf '%s\n' "$out" | grep -c '^ok - ')
    notok=$(printf '%s\n' "$out" | grep -c '^not ok - ')
    passed=$((passed + ok))
    failed=$((failed + notok))
    if [ "$rc" -ne 0 ] && [ "$notok" -eq 0 ]; then
        fail "$name ended with status $rc"
        sed 's/^/    /' "$build/$name.stderr"
    fi
}

finish() {
    echo "xd-bridge: $passed passed, $failed failed"
    [ "$failed" -eq 0 ]
    exit
}

if ! command -v clang >/dev/null || [ ! -d /usr/include/GNUstep/AppKit ]; then
    fail "clang and the GNUstep headers are installed (apt-get install clang libgnustep-gui-dev gnustep-make gobjc)"
    finish
fi

# ---- macOS: compile under ARC against the stand-in SDK --------------------

apple=(clang -target x86_64-apple-macos10.12 -fobjc-arc -fsyntax-only
       -Wall -Wextra -Werror -nostdinc -isystem "$tests/apple-stubs" -I "$src")
for f in main.m AppDelegate.m; do
    check "$f compiles for x86_64-apple-macos10.12 under ARC" "${apple[@]}" "$src/$f"
done

weak_window() {
    local ast
    ast=$("${apple[@]}" -Xclang -ast-dump -fno-color-diagnostics "$src/AppDelegate.m") || return 1
    printf '%s\n' "$ast" | grep -Eq "ObjCPropertyDecl .* window 'NSWindow \*'.* atomic weak" &&
        printf '%s\n' "$ast" | grep -Eq "ObjCIvarDecl .* _window 'NSWindow \*__weak'"
}
check "on macOS, window is a weak atomic property backed by _window" weak_window

# ---- GNUstep build --------------------------------------------------------

gs_cflags=(-fobjc-runtime=gcc -fconstant-string-class=NSConstantString -fexceptions -fobjc-exceptions
           -D_NATIVE_OBJC_EXCEPTIONS -DGNUSTEP -DGNUSTEP_BASE_LIBRARY=1 -DGNU_GUI_LIBRARY=1 -DGNU_RUNTIME=1
           -pthread -fPIC -I/usr/include/GNUstep -I"$(gcc -print-file-name=include)"
           -Wall -Wextra -Werror -I "$src")
gs_libs=(-lgnustep-gui -lgnustep-base -lobjc -lm -pthread)
obj=$build/obj
mkdir -p "$obj"

build_app() {
    clang "${gs_cflags[@]}" -c "$src/main.m" -o "$obj/main.o" &&
        clang "${gs_cflags[@]}" -c "$src/AppDelegate.m" -o "$obj/AppDelegate.o" &&
        clang "${gs_cflags[@]}" -c "$src/gnustep/NSAppleEventManager+XdBridge.m" -o "$obj/apple_events.o" &&
        clang "$obj/main.o" "$obj/AppDelegate.o" "$obj/apple_events.o" -o "$obj/xd-bridge" "${gs_libs[@]}" &&
        "$tests/assemble_bundle.sh" gnustep "$src" "$build/gnustep/xd-bridge.app" "$obj/xd-bridge" "$src/MainMenu.xib"
}
check "the app builds against GNUstep into gnustep/xd-bridge.app" build_app
[ -f "$obj/AppDelegate.o" ] && [ -f "$obj/apple_events.o" ] || finish

# ---- The delegate: registration and hand-over -----------------------------

bundle=$build/handler-tests.app
build_handler_tests() {
    mkdir -p "$bundle/Resources" &&
        cp "$src/xd.toquorvane" "$bundle/Resources/" &&
        clang "${gs_cflags[@]}" "$tests/handler_tests.m" "$obj/AppDelegate.o" "$obj/apple_events.o" \
            -Wl,--wrap=NSHomeDirectory -o "$bundle/handler-tests" "${gs_libs[@]}"
}
step "handler tests build" build_handler_tests
if [ -x "$bundle/handler-tests" ]; then
    rm -rf "$build/tmp" && mkdir -p "$build/tmp"
    XD_TEST_TMP=$build/tmp tally handler-tests "$bundle/handler-tests"
fi

# ---- The macOS bundle layout ----------------------------------------------

# No Mach-O linker or ibtool here: the tree carries the GNUstep executable and
# the uncompiled interface file under the names the Mac build gives them.
macos_app=$build/macos/xd-bridge.app
step "macOS bundle layout assembles" \
    "$tests/assemble_bundle.sh" macos "$src" "$macos_app" "$obj/xd-bridge" "$src/MainMenu.xib"
step "bundle check builds" \
    clang "${gs_cflags[@]}" "$tests/bundle_check.m" -o "$obj/bundle-check" "${gs_libs[@]}"
if [ -x "$obj/bundle-check" ]; then
    cmake_file=$src/CMakeLists.txt
    output_name=$(sed -n 's/^ *OUTPUT_NAME \([^ )]*\).*/\1/p' "$cmake_file")
    deployment=$(sed -n 's/^set(CMAKE_OSX_DEPLOYMENT_TARGET "\([^"]*\)".*/\1/p' "$cmake_file")
    nib=$(sed -n 's|.*--compile ${CMAKE_CURRENT_BINARY_DIR}/\([^ ]*\)\.nib$|\1|p' "$cmake_file")
    tally bundle-check "$obj/bundle-check" "$macos_app" "$src" "$output_name" "$deployment" "$nib"
fi

finish
