# Signer flows: key cache, device signing, A1 flow.
list(APPEND SIGNER_SHARED_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/TokenManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DocumentDigest.cpp
)
list(APPEND SIGNER_VALMORINDE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/KeychainSigner.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SigningErrorText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SignerFlow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DeviceSignerFlow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/A1SignerFlow.cpp
)
