# The real-time log: the line store, its colours and filter, and the page against the real ward-devserver
# following a log feed file.
ward_add_test(NAME console_log_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/LogTest.cpp ${CMAKE_CURRENT_LIST_DIR}/ConsoleTestSupport.h
  LIBS ward_console ward_gui_testing Qt6::Test)
add_dependencies(console_log_tests ward-devserver)
