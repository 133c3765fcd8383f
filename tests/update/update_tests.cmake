# The file-level update and the update driver: natively on an in-memory tree,
# and for real under Wine with the shipped program.
qv_add_test(update_steps_tests
  SOURCES old_installation_test.cpp collect_old_installation_test.cpp update_sequence_test.cpp folder_tree_test.cpp path_rules_test.cpp update_driver_test.cpp update_test_support.cpp
  LIBS qv_update)
target_include_directories(update_steps_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})

if(NOT WIN32)
  qv_add_test(patch_uninstdat_tests NATIVE_ONLY
    SOURCES patch_uninstdat_test.cpp update_test_support.cpp
    LIBS qv_update)
  target_include_directories(patch_uninstdat_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
endif()

if(WIN32)
  # The generated application folder, shared by the end-to-end tests, the
  # sample update and the benchmark.
  add_library(qv_sample_app STATIC sample_app.cpp)
  target_include_directories(qv_sample_app PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(qv_sample_app PUBLIC qv_model qv_update)
  add_executable(make_sample_app make_sample_app.cpp)
  target_link_libraries(make_sample_app PRIVATE qv_sample_app)
  target_link_options(make_sample_app PRIVATE -municode -static)
endif()

if(WIN32)
  # The paths that reach the Win32 calls of the update's file system.
  qv_add_test(win32_file_system_tests WINDOWS_ONLY TIMEOUT 120
    SOURCES win32_file_system_test.cpp update_test_support.cpp
    LIBS qv_sample_app qv_test_support qv_update)
  target_include_directories(win32_file_system_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
endif()

if(WIN32)
  qv_add_test(update_e2e_tests WINDOWS_ONLY DESKTOP TIMEOUT 400
    SOURCES update_e2e_test.cpp
    LIBS qv_sample_app qv_ui_driver_client qv_test_support qv_process qv_model qv_base)
  target_compile_definitions(update_e2e_tests PRIVATE
    QV_UPDATER_EXE="$<TARGET_FILE:quorvane-updater>" QV_SLEEPER_EXE="$<TARGET_FILE:sleeper>"
    QV_WINDOWED_EXE="$<TARGET_FILE:windowed>")
  add_dependencies(update_e2e_tests quorvane-updater sleeper windowed ui_driver)
endif()

if(WIN32)
  # Real Unix links, a folder that another process has as its current folder,
  # names that end in a dot or a space: the shipped updater under Wine.
  qv_add_test(links_e2e_tests WINDOWS_ONLY DESKTOP TIMEOUT 400
    SOURCES links_e2e_test.cpp
    LIBS qv_sample_app qv_ui_driver_client qv_test_support qv_process qv_model qv_base)
  target_compile_definitions(links_e2e_tests PRIVATE
    QV_UPDATER_EXE="$<TARGET_FILE:quorvane-updater>" QV_SLEEPER_EXE="$<TARGET_FILE:sleeper>")
  add_dependencies(links_e2e_tests quorvane-updater sleeper ui_driver)
endif()
