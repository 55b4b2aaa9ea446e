# The server settings pages, the address and new-key dialogs and the event-script editor.
list(APPEND WARD_CONSOLE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/USettingsPages.cpp ${CMAKE_CURRENT_LIST_DIR}/USettingsPages.h
  ${CMAKE_CURRENT_LIST_DIR}/USettingsPages.ui
  ${CMAKE_CURRENT_LIST_DIR}/USettingsLists.cpp ${CMAKE_CURRENT_LIST_DIR}/USettingsLists.h
  ${CMAKE_CURRENT_LIST_DIR}/USettingsIPEdit.cpp ${CMAKE_CURRENT_LIST_DIR}/USettingsIPEdit.h
  ${CMAKE_CURRENT_LIST_DIR}/USettingsPortSpin.cpp ${CMAKE_CURRENT_LIST_DIR}/USettingsPortSpin.h
  ${CMAKE_CURRENT_LIST_DIR}/UAddEditNet.cpp ${CMAKE_CURRENT_LIST_DIR}/UAddEditNet.h
  ${CMAKE_CURRENT_LIST_DIR}/UAddEditNet.ui
  ${CMAKE_CURRENT_LIST_DIR}/UNewKey.cpp ${CMAKE_CURRENT_LIST_DIR}/UNewKey.h ${CMAKE_CURRENT_LIST_DIR}/UNewKey.ui
  ${CMAKE_CURRENT_LIST_DIR}/UScriptEditor.cpp ${CMAKE_CURRENT_LIST_DIR}/UScriptEditor.h
  ${CMAKE_CURRENT_LIST_DIR}/UScriptEditor.ui)
