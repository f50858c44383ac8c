# What `cmake --install` lays out (GNUInstallDirs): both programs, Valmorinde's
# launcher beside its program, a desktop entry each, the icon in the hicolor
# theme's sizes and the third-party licence texts.
include(GNUInstallDirs)

install(TARGETS Valmorinde valmorinde_app signer-ozm RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The entries run the installed programs by absolute path; they are written at
# install time, so that the prefix given to `cmake --install` holds.
foreach(entry valmorinde signer-ozm)
  install(CODE "
    set(SIGNER_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    configure_file(\"${PROJECT_SOURCE_DIR}/src/desktop/${entry}.desktop.in\"
      \"${PROJECT_BINARY_DIR}/desktop/${entry}.desktop\" @ONLY)")
  install(FILES ${PROJECT_BINARY_DIR}/desktop/${entry}.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
endforeach()

# The icon: valmorinde-<size>.png for each size, and the drawing itself.
set(SIGNER_ICON_FOLDER ${PROJECT_SOURCE_DIR}/src/images/icon)
file(GLOB SIGNER_ICON_FILES ${SIGNER_ICON_FOLDER}/valmorinde-*.png)
foreach(png ${SIGNER_ICON_FILES})
  string(REGEX REPLACE ".*-([0-9]+)\\.png$" "\\1" size ${png})
  install(FILES ${png} RENAME valmorinde.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
if(EXISTS ${SIGNER_ICON_FOLDER}/valmorinde.svg)
  install(FILES ${SIGNER_ICON_FOLDER}/valmorinde.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()

# The licence texts the licences page shows, as files (ThirdPartyFiles.cmake).
set(texts ${SIGNER_LICENSE_FILES})
list(FILTER texts INCLUDE REGEX "\\.txt$")
install(FILES ${texts} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/valmorinde/licenses)
