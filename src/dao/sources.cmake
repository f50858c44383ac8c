# Local records and tables.
list(APPEND SIGNER_SHARED_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/CertificateDAO.cpp
)
# Certificate, token, connection and signature tables; connected certificate.
list(APPEND SIGNER_SHARED_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/CertificateTransaction.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CertificateTransactionLists.cpp
)
list(APPEND SIGNER_COMMON_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/Sql.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TokenDAO.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TokenTransaction.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SignatureDAO.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SignatureTransaction.cpp
)
list(APPEND SIGNER_VALMORINDE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/valmorinde/KeychainCertificateSource.cpp
  ${CMAKE_CURRENT_LIST_DIR}/valmorinde/SmartCardCertificateSource.cpp
  ${CMAKE_CURRENT_LIST_DIR}/valmorinde/ConnectionDAO.cpp
  ${CMAKE_CURRENT_LIST_DIR}/valmorinde/ConnectionTransaction.cpp
  ${CMAKE_CURRENT_LIST_DIR}/valmorinde/ConnectionExpiryTimer.cpp
)
# Keychain identities as A1 certificates.
list(APPEND SIGNER_VALMORINDE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/valmorinde/KeychainSigner.cpp
  ${CMAKE_CURRENT_LIST_DIR}/valmorinde/SOCertificateDao.cpp
  ${CMAKE_CURRENT_LIST_DIR}/valmorinde/SOCertificateDetails.cpp
)
# Smart-card discovery: the certificates of the inserted cards and tokens.
list(APPEND SIGNER_VALMORINDE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/valmorinde/SmartCardDiscovery.cpp
  ${CMAKE_CURRENT_LIST_DIR}/valmorinde/SmartCardDiscoveryWarnings.cpp
)
