# Test support sources; each entry is owned by the area that uses it.
list(APPEND SIGNER_TEST_SUPPORT_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/TestHome.cpp
)
