# Tests of the users page and the user dialog. The end-to-end ones start the real ward-devserver.
ward_add_test(NAME console_users_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/UsersTest.cpp ${CMAKE_CURRENT_LIST_DIR}/UserTextsTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/ConsoleTestSupport.h
  LIBS ward_console ward_gui_testing Qt6::Test)
add_dependencies(console_users_tests ward-devserver)

# Not a test: renders the users screenshots of the documentation (scripts/screenshots-console-users).
add_executable(console_users_screenshots ${CMAKE_CURRENT_LIST_DIR}/UsersScreenshots.cpp)
target_link_libraries(console_users_screenshots PRIVATE ward_console ward_options)
set_target_properties(console_users_screenshots PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
