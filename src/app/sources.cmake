# Start-up functions both programs share (StartupCommon); each program's own main file
# is its executable's source.
list(APPEND SIGNER_SHARED_SOURCES ${CMAKE_CURRENT_LIST_DIR}/StartupCommon.cpp)
list(APPEND SIGNER_COMMON_SOURCES ${CMAKE_CURRENT_LIST_DIR}/ProgramStartup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WindowFonts.cpp)
# Each program's start-up, which its main file and its window tests run.
list(APPEND SIGNER_VALMORINDE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/ValmorindeStartup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ValmorindeWindowLoader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ValmorindeMain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ValmorindeProgram.cpp
)
list(APPEND SIGNER_OZM_SOURCES ${CMAKE_CURRENT_LIST_DIR}/SignerOzmStartup.cpp)
