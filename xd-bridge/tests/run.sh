#!/usr/bin/env bash
# The Linux checks of xd-bridge, headless and offline:
#  - the sources compile for x86_64-apple-macos10.12 under ARC against the
#    stand-in SDK headers in apple-stubs/, and `window` is a weak atomic property;
#  - the sources build into a GNUstep application (with the gnustep/ layer);
#  - the delegate's registration, in AppKit's launch order, and its hand-over
#    (handler_tests.m);
#  - the Mac build's own CMakeLists.txt, configured as if for macOS
#    (pretend-macos/), with the nib in either form ibtool writes it: the .app
#    trees it makes (bundle_check.m) and a rebuild after an edit;
#  - a real start of the GNUstep build under Xvfb, launched with an export
#    event (launch_probe.m).
# Usage: xd-bridge/tests/run.sh [BUILD_DIR]   (default: build/xd-bridge in the repository)
# Needs clang, CMake, GNUstep with its X11 backend and Xvfb:
#   apt-get install clang cmake libgnustep-gui-dev gnustep-make gobjc gnustep-back0.29 xvfb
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
        "$tests/assemble_bundle.sh" "$src" "$build/gnustep/xd-bridge.app" "$obj/xd-bridge"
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

# ---- The Mac build, configured as if for macOS ----------------------------

# CMakeLists.txt itself, configured with tests/pretend-macos: the sources are
# compiled for x86_64-apple-macos10.12, the link writes a placeholder and the
# ibtool stand-in writes the nib in the form asked for; it leaves a copy of
# what it wrote in the build folder as ibtool-output.nib.
pretend=$tests/pretend-macos
mac_cmake() {  # FORM BUILD_DIR CMAKE_ARGUMENTS...
    local form=$1 dir=$2
    shift 2
    PATH=$pretend/bin:$PATH XD_IBTOOL_NIB_FORM=$form XD_IBTOOL_COPY=$dir/ibtool-output.nib cmake "$@"
}
mac_build() {  # FORM SOURCE_DIR BUILD_DIR
    local form=$1 source=$2 dir=$3 out
    rm -rf "$dir"
    mac_cmake "$form" "$dir" -S "$source" -B "$dir" -G "Unix Makefiles" \
        --toolchain "$pretend/toolchain.cmake" >/dev/null || return 1
    out=$(mac_cmake "$form" "$dir" --build "$dir" 2>&1) || { printf '%s\n' "$out"; return 1; }
    if printf '%s\n' "$out" | grep -q warning; then
        printf '%s\n' "$out"
        return 1
    fi
}
bundle_nib() {
    echo "$1/xd-bridge.app/Contents/Resources/MainMenu.nib"
}

# Below 10.13 current Xcode writes the nib as a folder, from 10.13 as a file.
for form in folder file; do
    check "the Mac build with a $form nib configures and builds without warnings" \
        mac_build $form "$src" "$build/mac-$form"
    check "$form nib: the bundle's MainMenu.nib is all that ibtool wrote" \
        diff -r "$build/mac-$form/ibtool-output.nib" "$(bundle_nib "$build/mac-$form")"
done
rm -f "$obj/bundle-check"
step "bundle check builds" \
    clang "${gs_cflags[@]}" "$tests/bundle_check.m" -o "$obj/bundle-check" "${gs_libs[@]}"
if [ -x "$obj/bundle-check" ]; then
    tally bundle-check "$obj/bundle-check" "$src" \
        "folder nib: " "$build/mac-folder/xd-bridge.app" "file nib: " "$build/mac-file/xd-bridge.app"
fi

# On a copy of the sources, since it edits the interface file.
rebuild_after_edit() {
    local copy=$build/mac-edit/src dir=$build/mac-edit/build
    rm -rf "$build/mac-edit" && mkdir -p "$copy" &&
        find "$src" -maxdepth 1 -type f -exec cp {} "$copy/" \; &&
        mac_build folder "$copy" "$dir" &&
        printf '<!-- edited -->\n' >>"$copy/MainMenu.xib" &&
        rm -rf "$dir/ibtool-output.nib" &&
        mac_cmake file "$dir" --build "$dir" &&
        diff -r "$dir/ibtool-output.nib" "$(bundle_nib "$dir")" &&
        grep -q "^$(cksum <"$copy/MainMenu.xib") " "$(bundle_nib "$dir")"
}
check "a rebuild after the interface file changed puts the new nib into the bundle, in place of one of the other form" \
    rebuild_after_edit

# ---- A real start under Xvfb ----------------------------------------------

# The GNUstep build, started by NSApplicationMain with its nib, as Adobe XD
# starts the bridge: with the export event queued at launch (launch_probe.m
# delivers it where AppKit does, and records what it found).
real_start() {
    local app=$build/gnustep/xd-bridge.app report=$build/real-start/report log=$build/real-start/log
    local xvfb display status problems=()
    rm -rf "$build/real-start" && mkdir -p "$build/real-start" || return 1
    Xvfb -displayfd 3 -nolisten tcp -screen 0 640x480x24 3>"$build/real-start/display" \
        2>"$build/real-start/xvfb.log" &
    xvfb=$!
    for _ in $(seq 50); do
        display=$(cat "$build/real-start/display")
        [ -n "$display" ] && break
        sleep 0.1
    done
    if [ -z "$display" ]; then
        kill "$xvfb" 2>/dev/null
        wait "$xvfb"
        echo "Xvfb did not start:"
        cat "$build/real-start/xvfb.log"
        return 1
    fi
    DISPLAY=:$display XD_PROBE_REPORT=$report LD_PRELOAD=$obj/launch-probe.so "$app/xd-bridge" >/dev/null 2>"$log"
    status=$?
    kill "$xvfb"
    wait "$xvfb"

    [ "$status" -eq 0 ] || problems+=("exit status $status, expected 0")
    local fact
    for fact in "delegate AppDelegate" "events before launch 0" \
        "handler XdEt/CaWf handleXDContentAccess:withReplyEvent:"; do
        grep -qxF "$fact" "$report" || problems+=("no \"$fact\"")
    done
    grep -q "^open $app/Resources/xd.toquorvane with " "$report" || problems+=("the marker was not opened")
    grep -q "Adobe XD CC export to Quorvane$" "$log" || problems+=("no log line")
    [ ${#problems[@]} -eq 0 ] && return
    printf '%s\n' "${problems[@]}" "probe report:" && cat "$report"
    echo "standard error (GNUstep's backend is gnustep-back0.29):" && grep -v 'Failed to determine offsets' "$log"
    return 1
}
rm -f "$obj/launch-probe.so"
step "launch probe builds" \
    clang "${gs_cflags[@]}" -shared "$tests/launch_probe.m" -o "$obj/launch-probe.so" "${gs_libs[@]}"
if [ -f "$obj/launch-probe.so" ] && [ -x "$build/gnustep/xd-bridge.app/xd-bridge" ]; then
    check "started for real under Xvfb, the nib makes the delegate, whose handler takes the export queued at launch" \
        real_start
fi

finish
