# `cpack -G DEB` in the build folder packs what `cmake --install` lays out,
# under /usr, as one Debian package with its dependencies declared: the
# libraries the programs link, found by dpkg-shlibdeps (dpkg-dev), and the
# run-time packages of scripts/packages.sh that no library names (the QML
# modules, the PC/SC and keyring services, Qt's translations).
set(CPACK_GENERATOR DEB)
# Installing and packing take the programs as built: they do not first build
# every target (the tests and benchmarks too) one at a time.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(CPACK_PACKAGE_NAME valmorinde)
set(CPACK_PACKAGE_VERSION ${SIGNER_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Assinatura digital com certificados ICP-Brasil")
set(SIGNER_PACKAGE_MAINTAINER "Valmorinde" CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT ${SIGNER_PACKAGE_MAINTAINER})
# The package installs under /usr into a staging DESTDIR, so the desktop
# entries, written at install time with the install prefix, name /usr/bin.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

file(READ ${PROJECT_SOURCE_DIR}/scripts/packages.sh signer_package_script)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/scripts/packages.sh)
if(NOT signer_package_script MATCHES "RUNTIME_PACKAGES=\\(([^)]*)\\)")
  message(FATAL_ERROR "scripts/packages.sh has no RUNTIME_PACKAGES list")
endif()
string(REGEX REPLACE "[ \t\r\n]+" ";" signer_runtime_packages "${CMAKE_MATCH_1}")
list(REMOVE_ITEM signer_runtime_packages "")
list(JOIN signer_runtime_packages ", " CPACK_DEBIAN_PACKAGE_DEPENDS)

include(CPack)
