# Certificates, keys and one-time codes.
list(APPEND SIGNER_SHARED_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/OpenSslProviders.cpp
  ${CMAKE_CURRENT_LIST_DIR}/X509Manager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CryptoWarning.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RSAEncryption.cpp
)
list(APPEND SIGNER_VALMORINDE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/Totp.cpp
)
