# The product an updater is built for: its name in the program's texts, the
# executable the kill prompt names, the helper programs that are ended
# before an update, the progress window's caption, the failure report's
# request line and the base name of the program file and its logs. Set with
# the cache variables QV_PRODUCT_NAME, QV_PRODUCT_EXECUTABLE,
# QV_HELPER_EXECUTABLES, QV_DIALOG_CAPTION, QV_REPORT_REQUEST and
# QV_UPDATER_BASE_NAME (top-level CMakeLists.txt). Their defaults give the
# texts, names and the adb path of the default product, Quorvane; with only the
# name set, every other setting derives from it.
#
#   qv_configure_product(OUT_DIR NAME EXECUTABLE HELPERS
#                        [CAPTION text] [REPORT_REQUEST text] [BASE_NAME name])
# writes OUT_DIR/base/product.h from src/base/product.h.in and
# OUT_DIR/updater.manifest from src/ui/updater.manifest.in. EXECUTABLE may be
# empty (then it is NAME.exe); HELPERS is a ;-list of paths relative to the
# application folder, with \ or / between the names. An empty or missing
# CAPTION, REPORT_REQUEST or BASE_NAME is derived from NAME. A target sees
# the product by having OUT_DIR on its include path (the resource compiler
# finds the manifest there too).

# The base name that a product's name gives when QV_UPDATER_BASE_NAME is not
# set, as Setup's include and the integrator's scripts may expect it: the
# name lower-cased, each run of other characters than letters and digits one
# "-" (none at either end), then "-updater". "Tallyfox Ledger" gives
# tallyfox-ledger-updater, "Quorvane" quorvane-updater.
#   qv_updater_base_name(NAME BASE_NAME OUT) sets OUT to BASE_NAME, or when
#   that is empty to the base name derived from NAME.
function(qv_updater_base_name name base out)
  if(NOT base STREQUAL "")
    set(${out} "${base}" PARENT_SCOPE)
    return()
  endif()
  string(TOLOWER "${name}" base)
  string(REGEX REPLACE "[^a-z0-9]+" "-" base "${base}")
  string(REGEX REPLACE "^-|-$" "" base "${base}")
  if(base STREQUAL "")
    message(FATAL_ERROR "QV_PRODUCT_NAME \"${name}\" has no letter or digit to name the updater after: set QV_UPDATER_BASE_NAME")
  endif()
  set(${out} "${base}-updater" PARENT_SCOPE)
endfunction()

# OUT is the one unit of padding ("0x0000,") that a string of TEXT's length,
# with its terminating zero, needs to end on a DWORD, or empty.
function(qv_dword_padding text out)
  string(LENGTH "${text}." units)
  math(EXPR odd "${units} % 2")
  if(odd)
    set(${out} "" PARENT_SCOPE)
  else()
    set(${out} "0x0000," PARENT_SCOPE)
  endif()
endfunction()

function(qv_configure_product out_dir name executable helpers)
  cmake_parse_arguments(PARSE_ARGV 4 arg "" "CAPTION;REPORT_REQUEST;BASE_NAME" "")
  set(caption "${arg_CAPTION}")
  set(request "${arg_REPORT_REQUEST}")
  set(base "${arg_BASE_NAME}")

  if(name STREQUAL "")
    message(FATAL_ERROR "QV_PRODUCT_NAME is empty")
  endif()
  if(executable STREQUAL "")
    set(executable "${name}.exe")
  endif()
  # The default texts belong to Quorvane; any other product gets its own.
  if(name STREQUAL "Quorvane")
    set(derived_caption "Veskaro")
    set(report_place "a new issue on GitHub")
  else()
    set(derived_caption "${name}")
    set(report_place "a problem report")
  endif()
  if(caption STREQUAL "")
    set(caption "${derived_caption}")
  endif()
  if(request STREQUAL "")
    set(request "If update fails repeatedly, please attach the following log file to ${report_place}:")
  endif()
  qv_updater_base_name("${name}" "${base}" base)

  # The resource compiler takes string literals only as plain ASCII, and the
  # texts are written into string literals unescaped.
  foreach(text IN ITEMS "${name}" "${executable}" "${caption}" "${request}")
    if(text MATCHES "[\"\\\\]" OR NOT text MATCHES "^[ -~]*$")
      message(FATAL_ERROR "The product's texts must be printable ASCII without \" or \\: \"${text}\"")
    endif()
  endforeach()
  # A file name that Setup's wildcard, the lock's name and Task Manager take
  # as it is.
  if(NOT base MATCHES "^[A-Za-z0-9][A-Za-z0-9._-]*$" OR base MATCHES "\\.$")
    message(FATAL_ERROR "QV_UPDATER_BASE_NAME must be letters, digits, '.', '_' and '-' only (no extension): \"${base}\"")
  endif()

  set(literals "")
  foreach(helper IN LISTS helpers)
    string(REPLACE "/" "\\" helper "${helper}")
    if(helper STREQUAL "" OR helper MATCHES "^\\\\" OR helper MATCHES "^[A-Za-z]:" OR helper MATCHES "\""
       OR helper MATCHES "(^|\\\\)\\.\\.(\\\\|$)" OR helper MATCHES "\\\\$")
      message(FATAL_ERROR "QV_HELPER_EXECUTABLES: \"${helper}\" is not a file path relative to the application folder")
    endif()
    string(REPLACE "\\" "\\\\" literal "${helper}")
    if(literals)
      string(APPEND literals ", ")
    endif()
    string(APPEND literals "u\"${literal}\"")
  endforeach()

  # The progress window's 66 dialog units hold "Updating Quorvane..."; another name
  # gets the width of the progress bar below it.
  if(name STREQUAL "Quorvane")
    set(progress_text_width 66)
  else()
    set(progress_text_width 165)
  endif()

  set(QV_PRODUCT_NAME_TEXT "${name}")
  set(QV_PRODUCT_EXECUTABLE_TEXT "${executable}")
  set(QV_DIALOG_CAPTION_TEXT "${caption}")
  set(QV_REPORT_REQUEST_TEXT "${request}")
  set(QV_UPDATER_BASE_NAME_TEXT "${base}")
  set(QV_HELPER_LITERALS "${literals}")
  list(LENGTH helpers QV_HELPER_COUNT)
  set(QV_PROGRESS_TEXT_WIDTH ${progress_text_width})
  # The dialog template is raw data, and its strings are UTF-16 with a
  # terminating zero. The first control starts on a DWORD, which the
  # template's header, the caption and the font's name reach only with a
  # caption of an odd number of units; a control after the text starts on a
  # DWORD too, which an even number of units of the text misses by one.
  qv_dword_padding("${caption}" QV_DIALOG_CAPTION_PADDING)
  qv_dword_padding("Updating ${name}..." QV_PROGRESS_TEXT_PADDING)
  configure_file(${PROJECT_SOURCE_DIR}/src/base/product.h.in ${out_dir}/base/product.h @ONLY)

  # The manifest's identity is the name's words joined by dots, then
  # "Updater" ("Quorvane.Updater"); its description is XML text.
  string(REGEX REPLACE "[^A-Za-z0-9]+" "." identity "${name}")
  string(REGEX REPLACE "^\\.|\\.$" "" identity "${identity}")
  set(QV_MANIFEST_IDENTITY "${identity}.Updater")
  set(description "${name} update helper")
  string(REPLACE "&" "&amp;" description "${description}")
  string(REPLACE "<" "&lt;" description "${description}")
  string(REPLACE ">" "&gt;" description "${description}")
  set(QV_MANIFEST_DESCRIPTION "${description}")
  configure_file(${PROJECT_SOURCE_DIR}/src/ui/updater.manifest.in ${out_dir}/updater.manifest @ONLY)
endfunction()
