# Signature-server client.
list(APPEND SIGNER_SHARED_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/OzmClient.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OzmClientReplies.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OzmClientSigning.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OzmClientDocuments.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GatewayHost.cpp
)
list(APPEND SIGNER_COMMON_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/LogRedaction.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NetworkErrorText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ReplyBodyLimit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PendingFileName.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GatewayStatus.cpp
)
# Gateway sessions (Valmorinde only).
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
  ${CMAKE_CURRENT_LIST_DIR}/ConexaoModel.cpp
)
# Notifications and credits; the retry record of a signing after credits.
list(APPEND SIGNER_VALMORINDE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/OzmClientNotifications.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RetrySingleton.cpp
)
# Certificate choice of gateway sessions.
list(APPEND SIGNER_VALMORINDE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/SlotCertificateToken.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SlotCertificateTokenKeys.cpp
)
# Cloud-provider authorisation and certificate discovery.
list(APPEND SIGNER_SHARED_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/OzmClientCloud.cpp
)
list(APPEND SIGNER_VALMORINDE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/CloudBrowser.cpp
)
# One-time-password tokenization.
list(APPEND SIGNER_VALMORINDE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/OzmClientOtp.cpp
)
# Earlier build: password grants with cloud providers and the client credentials.
list(APPEND SIGNER_OZM_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/OzmClientPassword.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ClientCredentials.cpp
)
