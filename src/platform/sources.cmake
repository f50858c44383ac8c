# Platform layer, a library of its own (signer_platform): one interface per
# service, the Linux implementation beside it. It sees only its own headers.
list(APPEND SIGNER_PLATFORM_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/SecretServiceKeychain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SingleInstance.h
  ${CMAKE_CURRENT_LIST_DIR}/LocalSocketSingleInstance.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SignerHome.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LinuxCoreDumps.cpp
)
# Driver libraries: search in the system's module folders.
list(APPEND SIGNER_PLATFORM_SOURCES ${CMAKE_CURRENT_LIST_DIR}/LinuxModuleLocator.cpp)
set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/LinuxModuleLocator.cpp APPEND PROPERTY
  COMPILE_DEFINITIONS "SIGNER_MULTIARCH=\"${CMAKE_LIBRARY_ARCHITECTURE}\"")
# Identities in the user's NSS shared database (used by Valmorinde only).
list(APPEND SIGNER_PLATFORM_SOURCES ${CMAKE_CURRENT_LIST_DIR}/NssIdentityStore.cpp)
# Maintenance tool of the installation, for the updater.
set(SIGNER_INSTALLATION_FOLDER "" CACHE PATH "Folder holding maintenancetool (empty: the executable's folder)")
list(APPEND SIGNER_PLATFORM_SOURCES ${CMAKE_CURRENT_LIST_DIR}/LinuxMaintenanceTool.cpp)
set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/LinuxMaintenanceTool.cpp APPEND PROPERTY
  COMPILE_DEFINITIONS "SIGNER_INSTALLATION_FOLDER=\"${SIGNER_INSTALLATION_FOLDER}\"")
