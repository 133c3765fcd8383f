# The retry mechanism (both builds) and, under Wine, the file handle
# primitives against a real second process and the retry simulation.
qv_add_test(retry_tests SOURCES retry_test.cpp LIBS qv_core)

if(WIN32)
  # Built from its own source so that it does not wait for the rest of the module.
  qv_add_test(file_handles_tests WINDOWS_ONLY
    SOURCES file_handles_test.cpp ${CMAKE_SOURCE_DIR}/src/update/file_handles_win32.cpp
    LIBS qv_process qv_test_support TIMEOUT 60)
  target_compile_definitions(file_handles_tests PRIVATE QV_HOLDER_EXE="$<TARGET_FILE:holder>")
  add_dependencies(file_handles_tests holder)

  # Answered by the UI driver, once that tool is part of the tree.
  if(EXISTS ${CMAKE_SOURCE_DIR}/tests/tools/ui_driver/CMakeLists.txt)
  qv_add_test(retry_simulation_tests WINDOWS_ONLY DESKTOP SOURCES retry_simulation_test.cpp
    LIBS qv_ui_driver_client qv_core TIMEOUT 60)
  target_compile_definitions(retry_simulation_tests PRIVATE QV_UPDATER_EXE="$<TARGET_FILE:quorvane-updater>")
  add_dependencies(retry_simulation_tests quorvane-updater)
  endif()
endif()
