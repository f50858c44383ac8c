# Signature-server client.
list(APPEND SIGNER_SHARED_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/OzmClient.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OzmClientReplies.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OzmClientSigning.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OzmClientDocuments.cpp
)
list(APPEND SIGNER_COMMON_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/LogRedaction.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NetworkErrorText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ReplyBodyLimit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PendingFileName.cpp
)
# Notifications and credits; the retry record of a signing after credits.
list(APPEND SIGNER_VALMORINDE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/valmorinde/OzmClientNotifications.cpp
  ${CMAKE_CURRENT_LIST_DIR}/valmorinde/RetrySingleton.cpp
)
# Cloud-provider authorisation and certificate discovery.
list(APPEND SIGNER_SHARED_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/OzmClientCloud.cpp
)
list(APPEND SIGNER_VALMORINDE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/valmorinde/CloudBrowser.cpp
)
# One-time-password tokenization.
list(APPEND SIGNER_VALMORINDE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/valmorinde/OzmClientOtp.cpp
)
# signer-ozm: password grants with cloud providers and the client credentials.
list(APPEND SIGNER_OZM_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/signer_ozm/OzmClientPassword.cpp
  ${CMAKE_CURRENT_LIST_DIR}/signer_ozm/ClientCredentials.cpp
)
