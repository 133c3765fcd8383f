# The file-level update and the update driver: natively on an in-memory tree,
# and for real under Wine with the shipped program.
qv_add_test(update_unit_tests
  SOURCES collect_old_installation_test.cpp delete_old_installation_test.cpp entry_kind_test.cpp
          folder_tree_test.cpp kept_entries_test.cpp move_update_entries_test.cpp update_folder_links_test.cpp
          update_sequence_test.cpp update_driver_test.cpp update_test_support.cpp
  LIBS qv_update)
target_include_directories(update_unit_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
# Which folder an update may empty, the protected folders it is judged by,
# the installer's check of a folder, and the lock's name per folder.
target_sources(update_unit_tests PRIVATE app_folder_rule_test.cpp protected_folder_sources_test.cpp folder_check_test.cpp
  update_lock_name_test.cpp)

if(NOT WIN32)
  # The step table against the records written, and the scripts' reading of
  # the table that the build writes.
  qv_add_test(step_table_tests NATIVE_ONLY
    SOURCES step_table_test.cpp update_test_support.cpp
    LIBS qv_main qv_update qv_process)
  target_include_directories(step_table_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  add_test(NAME update_phases_script_reads_the_table
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/update_phases_test.py ${CMAKE_BINARY_DIR})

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
  target_link_libraries(qv_sample_app PUBLIC qv_model qv_update qv_test_support)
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
  # The updater with short waits (tests/main): the held files and running
  # copies are waited for as often as the schedule says, not as long.
  qv_add_test(update_e2e_tests WINDOWS_ONLY DESKTOP TIMEOUT 400
    SOURCES update_e2e_test.cpp
    LIBS qv_sample_app qv_ui_driver_client qv_test_support qv_process qv_model qv_base)
  target_compile_definitions(update_e2e_tests PRIVATE
    QV_UPDATER_EXE="$<TARGET_FILE:quorvane-updater-quick-waits>" QV_SLEEPER_EXE="$<TARGET_FILE:sleeper>"
    QV_WINDOWED_EXE="$<TARGET_FILE:windowed>")
  add_dependencies(update_e2e_tests quorvane-updater-quick-waits sleeper windowed ui_driver)
endif()

if(WIN32)
  # The update's steps against the real system: the records of the kill read
  # by the step table, a kill of the updater at the marking prompt, the
  # pre-flight check's lookup of what is in the way.
  qv_add_test(update_steps_e2e_tests WINDOWS_ONLY DESKTOP TIMEOUT 200
    SOURCES update_steps_e2e_test.cpp
    LIBS qv_sample_app qv_ui_driver_client qv_test_support qv_process_test_support qv_main qv_process qv_model qv_base)
  target_include_directories(update_steps_e2e_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  # The updater with short waits: the marking prompt comes after eleven
  # attempts either way.
  target_compile_definitions(update_steps_e2e_tests PRIVATE
    QV_UPDATER_EXE="$<TARGET_FILE:quorvane-updater-quick-waits>" QV_SLEEPER_EXE="$<TARGET_FILE:sleeper>")
  add_dependencies(update_steps_e2e_tests quorvane-updater-quick-waits sleeper ui_driver)
endif()

if(WIN32)
  # The application folder's checks, the update lock and the log names, with
  # the shipped program in the build tree's prefix.
  qv_add_test(app_folder_e2e_tests WINDOWS_ONLY DESKTOP TIMEOUT 300
    SOURCES app_folder_e2e_test.cpp
    LIBS qv_sample_app qv_ui_driver_client qv_test_support qv_process qv_model qv_base)
  target_compile_definitions(app_folder_e2e_tests PRIVATE
    QV_UPDATER_EXE="$<TARGET_FILE:quorvane-updater>" QV_SLEEPER_EXE="$<TARGET_FILE:sleeper>")
  add_dependencies(app_folder_e2e_tests quorvane-updater sleeper ui_driver)
endif()

if(WIN32)
  # The system's folders, the user's and a drive root, in a Wine prefix of the
  # test's own (a fresh copy of the template, about 1 s, removed after a pass).
  add_executable(system_folders_e2e_tests system_folders_e2e_test.cpp)
  target_link_libraries(system_folders_e2e_tests PRIVATE
    qv_sample_app qv_ui_driver_client qv_test_support qv_process qv_model qv_base shell32 ole32 uuid ${QV_GTEST_MAIN})
  target_compile_definitions(system_folders_e2e_tests PRIVATE QV_UPDATER_EXE="$<TARGET_FILE:quorvane-updater>")
  add_dependencies(system_folders_e2e_tests quorvane-updater ui_driver)
  qv_add_prefix_test(system_folders_e2e_tests
    SCRIPT ${CMAKE_CURRENT_SOURCE_DIR}/system_folders_e2e.sh WORK ${CMAKE_CURRENT_BINARY_DIR}/system_folders)
endif()

if(WIN32)
  # The system's list of its folders, without the known-folder register.
  qv_add_test(protected_folder_sources_win_tests WINDOWS_ONLY SOURCES protected_folder_sources_win_test.cpp
    LIBS qv_update qv_test_support TIMEOUT 60)
  target_link_libraries(protected_folder_sources_win_tests PRIVATE shell32 ole32 uuid)
  # The update lock, and the application folder's names and identity, on the
  # real system.
  qv_add_test(update_lock_win_tests WINDOWS_ONLY SOURCES update_lock_win_test.cpp
    LIBS qv_update qv_test_support TIMEOUT 60)
  qv_add_test(app_folder_calls_win_tests WINDOWS_ONLY SOURCES app_folder_calls_win_test.cpp
    LIBS qv_update qv_test_support TIMEOUT 60)
  # Real Unix links, a folder that another process has as its current folder,
  # names that end in a dot or a space: the updater with short waits under
  # Wine (the held folder is opened 16 times in 6 s).
  qv_add_test(links_e2e_tests WINDOWS_ONLY DESKTOP TIMEOUT 400
    SOURCES links_e2e_test.cpp held_folder_e2e_test.cpp
    LIBS qv_sample_app qv_ui_driver_client qv_test_support qv_process qv_model qv_base)
  target_compile_definitions(links_e2e_tests PRIVATE
    QV_UPDATER_EXE="$<TARGET_FILE:quorvane-updater-quick-waits>" QV_SLEEPER_EXE="$<TARGET_FILE:sleeper>")
  add_dependencies(links_e2e_tests quorvane-updater-quick-waits sleeper ui_driver)
endif()

if(WIN32)
  # More old files than a Wine process may hold open: a prefix of the test's
  # own whose wineserver starts with a low open-file limit.
  add_executable(open_file_limit_e2e_tests open_file_limit_e2e_test.cpp)
  target_link_libraries(open_file_limit_e2e_tests PRIVATE
    qv_sample_app qv_ui_driver_client qv_test_support qv_process qv_model qv_base ${QV_GTEST_MAIN})
  target_compile_definitions(open_file_limit_e2e_tests PRIVATE QV_UPDATER_EXE="$<TARGET_FILE:quorvane-updater>")
  add_dependencies(open_file_limit_e2e_tests quorvane-updater ui_driver)
  qv_add_prefix_test(open_file_limit_e2e_tests
    SCRIPT ${CMAKE_CURRENT_SOURCE_DIR}/open_file_limit_e2e.sh WORK ${CMAKE_CURRENT_BINARY_DIR}/open_file_limit)
endif()
