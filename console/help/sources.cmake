# Help: the about box, the update check with its own client of the update service, and the manual
# (docs/manual, compiled in) in the help window.
list(APPEND WARD_CONSOLE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/UAbout.cpp ${CMAKE_CURRENT_LIST_DIR}/UAbout.h ${CMAKE_CURRENT_LIST_DIR}/UAbout.ui
  ${CMAKE_CURRENT_LIST_DIR}/UHelpWindow.cpp ${CMAKE_CURRENT_LIST_DIR}/UHelpWindow.h
  ${CMAKE_CURRENT_LIST_DIR}/UHelpWindow.ui ${CMAKE_CURRENT_LIST_DIR}/manual.qrc
  ${CMAKE_CURRENT_LIST_DIR}/UNewVersion.cpp ${CMAKE_CURRENT_LIST_DIR}/UNewVersion.h
  ${CMAKE_CURRENT_LIST_DIR}/UNewVersion.ui
  ${CMAKE_CURRENT_LIST_DIR}/UpdateService.cpp ${CMAKE_CURRENT_LIST_DIR}/UpdateService.h)
