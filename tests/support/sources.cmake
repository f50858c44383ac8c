# Test support sources; each entry is owned by the area that uses it.
list(APPEND SIGNER_TEST_SUPPORT_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/TestHome.cpp
)

# webclient: the fake signature server
list(APPEND SIGNER_TEST_SUPPORT_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/HttpFakeRequest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HttpFakeReply.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HttpFakeParser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HttpFakeServer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HttpFakeSignatureCheck.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FakeSignatureServer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ServerFixture.cpp
)

# crypto: test keys, certificates and PKCS#12 files made at run time
list(APPEND SIGNER_TEST_SUPPORT_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/CertFactory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CmsFactory.cpp
)

# utils: the recording dialog layer and the log capture
list(APPEND SIGNER_TEST_SUPPORT_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/FakeUtils.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AnswerReceiver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LogCapture.cpp
)

# core: a fresh HOME with the database and the settings
list(APPEND SIGNER_TEST_SUPPORT_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/FreshDatabase.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StoredCertificates.cpp
)

# p11: the virtual card of the PC/SC rig and the SoftHSM2 token
list(APPEND SIGNER_TEST_SUPPORT_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/VirtualCard.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SoftHsmToken.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PcscWait.cpp
)

# gateway: the fake gateway that plays the remote requester
list(APPEND SIGNER_TEST_SUPPORT_VALMORINDE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/FakeGateway.cpp
)

# cloud: the provider side of the fake signature server
list(APPEND SIGNER_TEST_SUPPORT_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/FakeCloudProvider.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FakeOtpService.cpp
)
