# Gateway sessions: the links and WebSocket sessions through which remote
# systems obtain the user's authorisation and signatures.
# The gateway's address and the status names serve both programs.
list(APPEND SIGNER_SHARED_SOURCES ${CMAKE_CURRENT_LIST_DIR}/GatewayHost.cpp)
list(APPEND SIGNER_COMMON_SOURCES ${CMAKE_CURRENT_LIST_DIR}/GatewayStatus.cpp)
# The sessions themselves and their certificate choice (Valmorinde only).
list(APPEND SIGNER_VALMORINDE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/GatewayCrypto.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GatewayIdentifiers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GatewayEnvironment.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GatewayCertificateChoice.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GatewaySessionRow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AuthorizeDao.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GatewayMessage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SlotSocket.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SlotSocketChoice.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SlotSocketMessages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SlotSocketReconnect.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SlotSocketRequests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SlotCertificateToken.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SlotCertificateTokenKeys.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ConexaoModel.cpp
)
