# Signature-server client.
list(APPEND SIGNER_SHARED_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/OzmClient.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OzmClientSigning.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OzmClientDocuments.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LogRedaction.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PendingFileName.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GatewayStatus.cpp
)
