# The virtual-folder and public-key dialogs of the user editor, with their list models.
list(APPEND WARD_CONSOLE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/UFolderKeyModels.cpp ${CMAKE_CURRENT_LIST_DIR}/UFolderKeyModels.h
  ${CMAKE_CURRENT_LIST_DIR}/UVirtFolders.cpp ${CMAKE_CURRENT_LIST_DIR}/UVirtFolders.h
  ${CMAKE_CURRENT_LIST_DIR}/UVirtFolders.ui
  ${CMAKE_CURRENT_LIST_DIR}/UAddEditVF.cpp ${CMAKE_CURRENT_LIST_DIR}/UAddEditVF.h
  ${CMAKE_CURRENT_LIST_DIR}/UAddEditVF.ui
  ${CMAKE_CURRENT_LIST_DIR}/UManageKeys.cpp ${CMAKE_CURRENT_LIST_DIR}/UManageKeys.h
  ${CMAKE_CURRENT_LIST_DIR}/UManageKeys.ui
  ${CMAKE_CURRENT_LIST_DIR}/UAddPK.cpp ${CMAKE_CURRENT_LIST_DIR}/UAddPK.h ${CMAKE_CURRENT_LIST_DIR}/UAddPK.ui)
