# Signer flows: key cache, device signing, A1 flow.
list(APPEND SIGNER_COMMON_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/TokenManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DocumentDigest.cpp
)
list(APPEND SIGNER_SHARED_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/ServerErrorText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SignerFlow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DeviceSignerFlow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/A1SignerFlow.cpp
)
list(APPEND SIGNER_VALMORINDE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/A1SignerFlowValmorinde.cpp
)
# A3 signing: smart cards and USB tokens.
list(APPEND SIGNER_SHARED_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/A3SignerFlow.cpp
)
# Certificate managers of gateway sessions.
list(APPEND SIGNER_VALMORINDE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/valmorinde/CertificateManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/valmorinde/A1Manager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/valmorinde/A3Manager.cpp
)
# Gate of the one-time-password page.
list(APPEND SIGNER_VALMORINDE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/valmorinde/tokenizarBiometric.cpp
)
# Cloud signing (the class is in both programs, its forms in one each).
list(APPEND SIGNER_SHARED_SOURCES ${CMAKE_CURRENT_LIST_DIR}/HSMSignerFlow.h)
list(APPEND SIGNER_VALMORINDE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/HSMSignerFlowValmorinde.cpp
)
# signer-ozm: the A1 flow and cloud signing through the password grant.
list(APPEND SIGNER_OZM_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/A1SignerFlowSignerOzm.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HSMSignerFlowSignerOzm.cpp
)
