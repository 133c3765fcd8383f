# qv_add_test(NAME SOURCES ... [LIBS ...] [WINDOWS_ONLY] [NATIVE_ONLY] [DESKTOP] [TIMEOUT s])
# One ctest entry per GoogleTest program. Under the Windows build ctest runs it
# through the Wine wrapper (CMAKE_CROSSCOMPILING_EMULATOR). DESKTOP marks a
# test that shows windows or message boxes: such tests never run at the same
# time, so a UI driver cannot answer another test's box.
if(WIN32)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  # GoogleTest's own sources are not ours to keep warning-free.
  foreach(t gtest gtest_main gmock gmock_main)
    if(TARGET ${t})
      target_compile_options(${t} PRIVATE -w)
    endif()
  endforeach()
  set(QV_GTEST_MAIN gtest_main)
  set(QV_GTEST gtest)
else()
  find_package(GTest REQUIRED)
  set(QV_GTEST_MAIN GTest::gtest_main)
  set(QV_GTEST GTest::gtest)
endif()

function(qv_add_test name)
  cmake_parse_arguments(T "WINDOWS_ONLY;NATIVE_ONLY;DESKTOP" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(T_WINDOWS_ONLY AND NOT WIN32)
    return()
  endif()
  if(T_NATIVE_ONLY AND WIN32)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  # Every test may use the portable helpers of tests/support.
  target_link_libraries(${name} PRIVATE ${T_LIBS} qv_test_portable ${QV_GTEST_MAIN})
  target_compile_definitions(${name} PRIVATE
    QV_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data")
  add_test(NAME ${name} COMMAND ${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT})
  if(T_DESKTOP)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK wine_desktop)
  endif()
endfunction()

# qv_add_prefix_test(NAME SCRIPT script.sh WORK folder)
# A Windows test program that a script runs in a Wine prefix of its own
# (tests/wine/test_prefix.sh): the script gets the program, the build tree's
# Wine folder (whose template it copies) and a work folder of the build tree.
function(qv_add_prefix_test name)
  cmake_parse_arguments(T "" "SCRIPT;WORK" "" ${ARGN})
  add_test(NAME ${name}
    COMMAND bash ${T_SCRIPT}
      --test $<TARGET_FILE:${name}>
      --wine ${CMAKE_BINARY_DIR}/wine
      --work ${T_WORK})
  set_tests_properties(${name} PROPERTIES TIMEOUT 180)
endfunction()
