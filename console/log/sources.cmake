# The real-time log page: the compact line store (plain C++), its model and the page.
list(APPEND WARD_CONSOLE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/LogLineStore.cpp ${CMAKE_CURRENT_LIST_DIR}/LogLineStore.h
  ${CMAKE_CURRENT_LIST_DIR}/LogModel.cpp ${CMAKE_CURRENT_LIST_DIR}/LogModel.h
  ${CMAKE_CURRENT_LIST_DIR}/ULogPage.cpp ${CMAKE_CURRENT_LIST_DIR}/ULogPage.h
  ${CMAKE_CURRENT_LIST_DIR}/ULogPage.ui)
