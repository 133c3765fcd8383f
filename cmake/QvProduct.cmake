# The product an updater is built for: its name in the program's texts, the
# executable the kill prompt names, and the helper programs that are ended
# before an update. Set with the cache variables QV_PRODUCT_NAME,
# QV_PRODUCT_EXECUTABLE and QV_HELPER_EXECUTABLES (top-level CMakeLists.txt);
# their defaults give the texts and the adb path the program was designed
# with.
#
#   qv_configure_product(OUT_DIR NAME EXECUTABLE HELPERS)
# writes OUT_DIR/base/product.h from src/base/product.h.in. EXECUTABLE may be
# empty (then it is NAME.exe); HELPERS is a ;-list of paths relative to the
# application folder, with \ or / between the names. A target sees the
# product by having OUT_DIR on its include path.
function(qv_configure_product out_dir name executable helpers)
  # The resource compiler takes string literals only as plain ASCII, and the
  # texts are written into string literals unescaped.
  foreach(text IN ITEMS "${name}" "${executable}")
    if(text MATCHES "[\"\\\\]" OR NOT text MATCHES "^[ -~]*$")
      message(FATAL_ERROR "The product's name and executable must be printable ASCII without \" or \\: \"${text}\"")
    endif()
  endforeach()
  if(name STREQUAL "")
    message(FATAL_ERROR "QV_PRODUCT_NAME is empty")
  endif()
  if(executable STREQUAL "")
    set(executable "${name}.exe")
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

  # The design's 66 dialog units hold "Updating Quorvane..."; another name
  # gets the width of the progress bar below it.
  if(name STREQUAL "Quorvane")
    set(progress_text_width 66)
  else()
    set(progress_text_width 165)
  endif()

  set(QV_PRODUCT_NAME_TEXT "${name}")
  set(QV_PRODUCT_EXECUTABLE_TEXT "${executable}")
  set(QV_HELPER_LITERALS "${literals}")
  list(LENGTH helpers QV_HELPER_COUNT)
  set(QV_PROGRESS_TEXT_WIDTH ${progress_text_width})
  # The dialog template is raw data: the control after the text starts on a
  # DWORD, which an even number of UTF-16 units (the terminating zero
  # included) misses by one unit.
  string(LENGTH "Updating ${name}...." units)
  math(EXPR odd "${units} % 2")
  if(odd)
    set(QV_PROGRESS_TEXT_PADDING "")
  else()
    set(QV_PROGRESS_TEXT_PADDING "0x0000,")
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/src/base/product.h.in ${out_dir}/base/product.h @ONLY)
endfunction()
