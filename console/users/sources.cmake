# The users page with its grid, and the user dialog with its texts and pictures.
list(APPEND WARD_CONSOLE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/UserTexts.cpp ${CMAKE_CURRENT_LIST_DIR}/UserTexts.h
  ${CMAKE_CURRENT_LIST_DIR}/UserArt.cpp ${CMAKE_CURRENT_LIST_DIR}/UserArt.h
  ${CMAKE_CURRENT_LIST_DIR}/UsersModel.cpp ${CMAKE_CURRENT_LIST_DIR}/UsersModel.h
  ${CMAKE_CURRENT_LIST_DIR}/UUsersPage.cpp ${CMAKE_CURRENT_LIST_DIR}/UUsersPage.h
  ${CMAKE_CURRENT_LIST_DIR}/UUsersPage.ui
  ${CMAKE_CURRENT_LIST_DIR}/UAddEditUsr.cpp ${CMAKE_CURRENT_LIST_DIR}/UAddEditUsr.h
  ${CMAKE_CURRENT_LIST_DIR}/UAddEditUsr.ui)
