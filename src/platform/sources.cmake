# Platform layer: one interface per service, the Linux implementation beside it.
list(APPEND SIGNER_SHARED_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/SecretServiceKeychain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SingleInstance.h
  ${CMAKE_CURRENT_LIST_DIR}/LocalSocketSingleInstance.cpp
)
