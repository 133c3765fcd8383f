# Configures xd-bridge's Mac build on Linux as if for macOS: CMake takes the
# target for Darwin and lays out the .app bundle, clang compiles the sources
# for x86_64-apple-macos10.12 against the stand-in SDK headers in
# ../apple-stubs, and the link step (./ld) writes a placeholder instead of a
# Mach-O executable. Put ./bin first on PATH for the xcrun stand-in, whose
# ibtool writes the nib in the form named by XD_IBTOOL_NIB_FORM.
set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

get_filename_component(_stubs "${CMAKE_CURRENT_LIST_DIR}/../apple-stubs" ABSOLUTE)

set(CMAKE_OBJC_COMPILER clang)
set(CMAKE_OBJC_COMPILER_TARGET x86_64-apple-macos10.12)
# As the SDK it keeps the host's headers out; the stand-in headers are not
# laid out as frameworks, hence the include directory.
set(CMAKE_OSX_SYSROOT "${_stubs}" CACHE PATH "The stand-in SDK")
set(CMAKE_OBJC_STANDARD_INCLUDE_DIRECTORIES "${_stubs}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "--ld-path=${CMAKE_CURRENT_LIST_DIR}/ld")
