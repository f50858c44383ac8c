# Each program's core library is built from three lists of sources:
#   common  compiled once, into one object library both core libraries link
#           (the program macro is poisoned there, so using it fails the build)
#   shared  compiled once per program: the text, or a header it includes,
#           differs between the programs
#   only    compiled only for that program
# The one build macro, SIGNER_OZM_BUILD=1, marks signer-ozm (Valmorinde has
# none). scripts/common-sources.py tells which shared sources could be common.

# Include folders, libraries and warnings of every source, whichever program it is built for.
function(signer_base_settings target)
  target_include_directories(${target} PUBLIC
    ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(${target} PUBLIC
    Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Qml Qt6::Quick Qt6::QuickControls2
    Qt6::Network Qt6::Sql Qt6::Xml
    qt6keychain OpenSSL::Crypto PkgConfig::LIBP11 PkgConfig::PCSC PkgConfig::NSS)
  target_compile_options(${target} PRIVATE ${SIGNER_WARNINGS})
endfunction()

#   signer_platform_library(<target> SOURCES ...)
# The lowest layer, below the program split: it is compiled with only its own
# folder on the include path and links no other part of the client, so an
# include or a call that goes up a layer fails the build.
function(signer_platform_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES" ${ARGN})
  add_library(${target} STATIC ${ARG_SOURCES})
  set(visible ${PROJECT_BINARY_DIR}/layers/${target})
  file(MAKE_DIRECTORY ${visible})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/platform ${visible}/platform SYMBOLIC)
  target_include_directories(${target} PRIVATE ${visible})
  target_link_libraries(${target} PUBLIC Qt6::Core Qt6::Network qt6keychain PkgConfig::NSS
    Threads::Threads)
  target_compile_options(${target} PRIVATE ${SIGNER_WARNINGS}
    -include ${PROJECT_SOURCE_DIR}/cmake/NoProgramMacro.h)
endfunction()

#   signer_common_library(<target> SOURCES ...)
function(signer_common_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES" ${ARGN})
  add_library(${target} OBJECT ${ARG_SOURCES})
  signer_base_settings(${target})
  target_compile_options(${target} PRIVATE
    -include ${PROJECT_SOURCE_DIR}/cmake/NoProgramMacro.h)
endfunction()

#   signer_core_library(<target> PROGRAM valmorinde|signer-ozm COMMON <target>
#                       SHARED_SOURCES ... ONLY_SOURCES ... RESOURCES ...)
function(signer_core_library target)
  cmake_parse_arguments(ARG "" "PROGRAM;COMMON" "SHARED_SOURCES;ONLY_SOURCES;RESOURCES" ${ARGN})
  add_library(${target} STATIC ${ARG_SHARED_SOURCES} ${ARG_ONLY_SOURCES} ${ARG_RESOURCES})
  signer_base_settings(${target})
  target_link_libraries(${target} PUBLIC ${ARG_COMMON})
  if(ARG_PROGRAM STREQUAL "signer-ozm")
    target_compile_definitions(${target} PUBLIC SIGNER_OZM_BUILD=1)
  else()
    target_link_libraries(${target} PUBLIC Qt6::WebSockets Qt6::WebEngineQuick)
  endif()
endfunction()

#   signer_launcher(<target> OUTPUT_DIRECTORY <dir>)
# Valmorinde's launcher, named Valmorinde, built into <dir> beside the
# program it runs. Qt-free and linked dynamically against the C library
# alone: it runs before Qt is loaded, and the system's C library updates
# reach it. The C++ runtime it uses (a few strings) is linked in, so a start
# maps one library instead of four (a launch into a program that ends at
# once, perf stat, 100 runs: 14.5-15.3 ms with the C++ runtime shared, 10.8-11.1
# ms with it linked in, against 6.4 ms for the program alone).
function(signer_launcher target)
  cmake_parse_arguments(ARG "" "OUTPUT_DIRECTORY" "" ${ARGN})
  add_executable(${target} ${PROJECT_SOURCE_DIR}/src/app/launcher_valmorinde.cpp
    ${PROJECT_SOURCE_DIR}/src/platform/LinuxCoreDumps.cpp)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(${target} PRIVATE ${SIGNER_WARNINGS})
  target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc "LINKER:--as-needed")
  set_target_properties(${target} PROPERTIES OUTPUT_NAME Valmorinde
    RUNTIME_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIRECTORY})
endfunction()
