# The static services of Utils (declared with the dialog interface in
# dialogs/Utils.h): the signer home and its logs, the machine identity, the
# components version and the master-password checker; the signer home check.
list(APPEND SIGNER_SHARED_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/UtilsLog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SignerHomeWarning.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UtilsPlatform.cpp
)
list(APPEND SIGNER_COMMON_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/SignerHomeCheck.cpp
)
