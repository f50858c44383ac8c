# Builds one program's core library from the shared sources plus the ones only
# that program has. Shared sources are compiled once per program; the one
# build macro, SIGNER_EARLIER_BUILD=1, marks signer-ozm (Valmorinde has none).
#
#   signer_core_library(<target> PROGRAM valmorinde|signer-ozm
#                       SHARED_SOURCES ... ONLY_SOURCES ... RESOURCES ...)
function(signer_core_library target)
  cmake_parse_arguments(ARG "" "PROGRAM" "SHARED_SOURCES;ONLY_SOURCES;RESOURCES" ${ARGN})
  add_library(${target} STATIC ${ARG_SHARED_SOURCES} ${ARG_ONLY_SOURCES} ${ARG_RESOURCES})
  target_include_directories(${target} PUBLIC
    ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(${target} PUBLIC
    Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Qml Qt6::Quick Qt6::QuickControls2
    Qt6::Network Qt6::Sql Qt6::Xml
    qt6keychain OpenSSL::Crypto PkgConfig::LIBP11 PkgConfig::PCSC PkgConfig::NSS)
  if(ARG_PROGRAM STREQUAL "signer-ozm")
    target_compile_definitions(${target} PUBLIC SIGNER_EARLIER_BUILD=1)
  else()
    target_link_libraries(${target} PUBLIC Qt6::WebSockets Qt6::WebEngineQuick)
  endif()
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()
