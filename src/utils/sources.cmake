# Dialog layer, logging, signer home and machine identity.
list(APPEND SIGNER_SHARED_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/Utils.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UtilsLog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SignerHomeWarning.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UtilsPlatform.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UtilsExpiring.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DesktopUtils.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UtilsFactory.cpp
)
list(APPEND SIGNER_COMMON_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/SignerHomeCheck.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StatusBar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WidgetFileDialogs.cpp
)

# Desktop pop-up windows and saving of signed files.
list(APPEND SIGNER_COMMON_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/QuickView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DesktopPopup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DesktopPopupWindows.cpp
)
list(APPEND SIGNER_SHARED_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/DesktopUtilsSave.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DesktopUtilsSaveDialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DesktopUtilsSavePopup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DesktopUtilsPopups.cpp
)
