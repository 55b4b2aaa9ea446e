# The virtual-folder and public-key dialogs of the user editor, with their list models.
list(APPEND WARD_CONSOLE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/UFolderKeyModels.cpp ${CMAKE_CURRENT_LIST_DIR}/UFolderKeyModels.h
  ${CMAKE_CURRENT_LIST_DIR}/DialogParts.cpp ${CMAKE_CURRENT_LIST_DIR}/DialogParts.h
  ${CMAKE_CURRENT_LIST_DIR}/UVirtFolders.cpp ${CMAKE_CURRENT_LIST_DIR}/UVirtFolders.h
  ${CMAKE_CURRENT_LIST_DIR}/UVirtFolders.ui
  ${CMAKE_CURRENT_LIST_DIR}/UAddEditVF.cpp ${CMAKE_CURRENT_LIST_DIR}/UAddEditVF.h
  ${CMAKE_CURRENT_LIST_DIR}/UAddEditVF.ui
  ${CMAKE_CURRENT_LIST_DIR}/UManageKeys.cpp ${CMAKE_CURRENT_LIST_DIR}/UManageKeys.h
  ${CMAKE_CURRENT_LIST_DIR}/UManageKeys.ui
  ${CMAKE_CURRENT_LIST_DIR}/UAddPK.cpp ${CMAKE_CURRENT_LIST_DIR}/UAddPK.h ${CMAKE_CURRENT_LIST_DIR}/UAddPK.ui)

# The users page with its grid, and the user dialog with its texts and pictures.
list(APPEND WARD_CONSOLE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/UserTexts.cpp ${CMAKE_CURRENT_LIST_DIR}/UserTexts.h
  ${CMAKE_CURRENT_LIST_DIR}/UserArt.cpp ${CMAKE_CURRENT_LIST_DIR}/UserArt.h
  ${CMAKE_CURRENT_LIST_DIR}/UsersModel.cpp ${CMAKE_CURRENT_LIST_DIR}/UsersModel.h
  ${CMAKE_CURRENT_LIST_DIR}/UUsersPage.cpp ${CMAKE_CURRENT_LIST_DIR}/UUsersPage.h
  ${CMAKE_CURRENT_LIST_DIR}/UUsersPage.ui
  ${CMAKE_CURRENT_LIST_DIR}/UAddEditUsr.cpp ${CMAKE_CURRENT_LIST_DIR}/UAddEditUsr.h
  ${CMAKE_CURRENT_LIST_DIR}/UAddEditUsr.ui)
