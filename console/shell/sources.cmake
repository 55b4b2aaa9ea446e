# The main window with its ribbon, the call waiter and the connect dialog with the recent servers.
list(APPEND WARD_CONSOLE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/CallWaiter.cpp ${CMAKE_CURRENT_LIST_DIR}/CallWaiter.h
  ${CMAKE_CURRENT_LIST_DIR}/Ribbon.cpp ${CMAKE_CURRENT_LIST_DIR}/Ribbon.h
  ${CMAKE_CURRENT_LIST_DIR}/UMain.cpp ${CMAKE_CURRENT_LIST_DIR}/UMain.h ${CMAKE_CURRENT_LIST_DIR}/UMain.ui
  ${CMAKE_CURRENT_LIST_DIR}/uAdminConnect.cpp ${CMAKE_CURRENT_LIST_DIR}/uAdminConnect.h
  ${CMAKE_CURRENT_LIST_DIR}/uAdminConnect.ui)
