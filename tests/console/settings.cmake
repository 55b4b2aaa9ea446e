# Tests of the server settings pages and the event-script editor. They start the real ward-devserver.
ward_add_test(NAME console_settings_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SettingsPagesTest.cpp ${CMAKE_CURRENT_LIST_DIR}/SettingsPagesTestSupport.h
  LIBS ward_console ward_gui_testing Qt6::Test)
ward_add_test(NAME console_script_editor_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ScriptEditorTest.cpp ${CMAKE_CURRENT_LIST_DIR}/SettingsPagesTestSupport.h
  LIBS ward_console ward_gui_testing Qt6::Test)
foreach(t console_settings_tests console_script_editor_tests)
  add_dependencies(${t} ward-devserver)
  set_target_properties(${t} PROPERTIES AUTOMOC ON)
endforeach()

# Not a test: renders the settings screenshots of the documentation (scripts/screenshots-console-settings).
add_executable(console_settings_screenshots ${CMAKE_CURRENT_LIST_DIR}/SettingsPagesScreenshots.cpp)
target_link_libraries(console_settings_screenshots PRIVATE ward_console ward_options)
set_target_properties(console_settings_screenshots PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
