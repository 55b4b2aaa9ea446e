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
