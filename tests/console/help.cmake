# The update check against the real ward-devserver as update service, the about box and the help window.
ward_add_test(NAME console_help_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/HelpTest.cpp ${CMAKE_CURRENT_LIST_DIR}/ConsoleTestSupport.h
  LIBS ward_console ward_gui_testing Qt6::Test)
target_include_directories(console_help_tests PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_definitions(console_help_tests PRIVATE WARD_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
add_dependencies(console_help_tests ward-devserver)

# Not a test: renders the log page, the about box and the help window for the README
# (scripts/screenshots-console-log).
add_executable(console_log_screenshots ${CMAKE_CURRENT_LIST_DIR}/LogHelpScreenshots.cpp)
target_link_libraries(console_log_screenshots PRIVATE ward_console ward_options)
set_target_properties(console_log_screenshots PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
