# Start-up steps both programs share; each program's own main file is its executable's source.
list(APPEND SIGNER_SHARED_SOURCES ${CMAKE_CURRENT_LIST_DIR}/StartupSteps.cpp)
