# What every layer above the platform uses and that needs Qt only: the one
# clock, the warning through which lower layers speak to the user, text filters.
list(APPEND SIGNER_COMMON_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/Clock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UserWarning.cpp
)
