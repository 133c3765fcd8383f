# The file-level update and the update driver: natively on an in-memory tree,
# and for real under Wine with the shipped program.
qv_add_test(update_steps_tests
  SOURCES update_steps_test.cpp path_rules_test.cpp update_driver_test.cpp update_test_support.cpp
  LIBS qv_update)
target_include_directories(update_steps_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})

if(NOT WIN32)
  qv_add_test(patch_uninstdat_tests NATIVE_ONLY
    SOURCES patch_uninstdat_test.cpp update_test_support.cpp
    LIBS qv_update)
  target_include_directories(patch_uninstdat_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
endif()
