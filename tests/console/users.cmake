# Tests of the virtual-folder and public-key dialogs. They start the real ward-devserver and run the real
# wardctl, ssh-keygen and puttygen.
ward_add_test(NAME console_vfolder_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/VirtFoldersTest.cpp ${CMAKE_CURRENT_LIST_DIR}/UserDialogsTestSupport.h
  LIBS ward_console ward_gui_testing Qt6::Test)
ward_add_test(NAME console_pubkey_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PublicKeyDialogsTest.cpp ${CMAKE_CURRENT_LIST_DIR}/UserDialogsTestSupport.h
  LIBS ward_console ward_keys ward_gui_testing Qt6::Test)
foreach(t console_vfolder_tests console_pubkey_tests)
  add_dependencies(${t} ward-devserver wardctl)
endforeach()

# Not a test: renders the documentation's screenshots of these dialogs (scripts/screenshots-console-userdialogs).
add_executable(console_userdialogs_screenshots ${CMAKE_CURRENT_LIST_DIR}/UserDialogsScreenshots.cpp)
target_link_libraries(console_userdialogs_screenshots PRIVATE ward_console ward_keys ward_options)
set_target_properties(console_userdialogs_screenshots PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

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
