# The dialog layer: the dialog interface (Utils) and its factory, the desktop
# form that opens each dialog as a window of its own (DesktopUtils), the pop-up
# windows, the saving of signed files and the screens' own QML types.
list(APPEND SIGNER_SHARED_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/Utils.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UtilsFactory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DesktopUtils.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DesktopUtilsPopups.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DesktopUtilsSave.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DesktopUtilsSaveDialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DesktopUtilsSavePopup.cpp
)
list(APPEND SIGNER_COMMON_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/QuickView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DesktopPopup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DesktopPopupWindows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StatusBar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WidgetFileDialogs.cpp
)
