# The remote file-system browser.
list(APPEND WARD_CONSOLE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/URemBrowser.cpp ${CMAKE_CURRENT_LIST_DIR}/URemBrowser.h
  ${CMAKE_CURRENT_LIST_DIR}/URemBrowser.ui)
