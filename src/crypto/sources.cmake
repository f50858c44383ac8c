# Certificates, keys and one-time codes.
list(APPEND SIGNER_COMMON_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/OpenSslProviders.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RSAEncryption.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SignedContent.cpp
)
list(APPEND SIGNER_SHARED_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/X509Manager.cpp
)
list(APPEND SIGNER_VALMORINDE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/valmorinde/Totp.cpp
)
# Smart cards: PC/SC scan, ATR table and PKCS#11 tokens.
list(APPEND SIGNER_COMMON_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/P11Module.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SmartCardReader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/P11Core.cpp
)
list(APPEND SIGNER_SHARED_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/PcscContext.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PCSCScan.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SCBinder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SmartCard.cpp
)
# The slot refresh asks the loaded driver directly through Cryptoki.
find_path(SIGNER_P11KIT_INCLUDE_DIR p11-kit/pkcs11.h PATH_SUFFIXES p11-kit-1 REQUIRED)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/P11Module.cpp
  PROPERTIES INCLUDE_DIRECTORIES ${SIGNER_P11KIT_INCLUDE_DIR})
