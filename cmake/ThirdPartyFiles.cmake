# Files the program ships from Debian's packages: the licence texts of the
# libraries it uses, and the text font of its screens. Each is copied at
# configure time into the build folder and embedded as a resource.
set(SIGNER_LICENSE_SOURCES
  "qt=/usr/share/common-licenses/GPL-3"
  "qt_lgpl=/usr/share/common-licenses/LGPL-3"
  "qt_copyright=/usr/share/doc/libqt6core6/copyright"
  "qt_webengine=/usr/share/doc/libqt6webenginecore6/copyright"
  "openssl=/usr/share/doc/libssl3/copyright"
  "apache=/usr/share/common-licenses/Apache-2.0"
  "libp11=/usr/share/doc/libp11-3/copyright"
  "lgpl21=/usr/share/common-licenses/LGPL-2.1"
  "pcsclite=/usr/share/doc/libpcsclite1/copyright"
  "qtkeychain=/usr/share/doc/libqt6keychain1/copyright"
  "nss=/usr/share/doc/libnss3/copyright"
  "mpl=/usr/share/common-licenses/MPL-2.0"
  "sqlite=/usr/share/doc/libsqlite3-0/copyright"
  "quicksand=/usr/share/doc/fonts-quicksand/copyright"
  "fontawesome=/usr/share/doc/fonts-font-awesome/copyright")
set(SIGNER_FONT_FOLDER /usr/share/fonts/truetype/quicksand)
set(SIGNER_FONT_FILES Quicksand-Light.ttf Quicksand-Regular.ttf Quicksand-Medium.ttf
  Quicksand-Bold.ttf)

set(SIGNER_LICENSE_DIR ${PROJECT_BINARY_DIR}/third_party/licenses)
set(SIGNER_FONT_DIR ${PROJECT_BINARY_DIR}/third_party/fonts/Quicksand)
set(SIGNER_LICENSE_FILES)
foreach(entry ${SIGNER_LICENSE_SOURCES})
  string(REPLACE "=" ";" parts "${entry}")
  list(GET parts 0 name)
  list(GET parts 1 source)
  if(NOT EXISTS ${source})
    message(FATAL_ERROR "${source} is missing: run scripts/packages.sh build")
  endif()
  configure_file(${source} ${SIGNER_LICENSE_DIR}/${name}.txt COPYONLY)
  list(APPEND SIGNER_LICENSE_FILES ${SIGNER_LICENSE_DIR}/${name}.txt)
endforeach()
# The same texts as one script the licences page imports: screens may not
# read local files themselves.
set(script ".pragma library\n// Made by the build from the licence files beside it.\nvar texts = {\n")
foreach(text ${SIGNER_LICENSE_FILES})
  get_filename_component(name ${text} NAME)
  file(READ ${text} content)
  string(REPLACE "\\" "\\\\" content "${content}")
  string(REPLACE "\"" "\\\"" content "${content}")
  string(REPLACE "\r" "" content "${content}")
  string(REPLACE "\t" "\\t" content "${content}")
  string(REPLACE "\n" "\\n" content "${content}")
  string(APPEND script "    \"${name}\": \"${content}\",\n")
endforeach()
string(APPEND script "}\n")
file(WRITE ${SIGNER_LICENSE_DIR}/texts.js.new "${script}")
configure_file(${SIGNER_LICENSE_DIR}/texts.js.new ${SIGNER_LICENSE_DIR}/texts.js COPYONLY)
list(APPEND SIGNER_LICENSE_FILES ${SIGNER_LICENSE_DIR}/texts.js)

set(SIGNER_EMBEDDED_FONTS)
foreach(font ${SIGNER_FONT_FILES})
  if(NOT EXISTS ${SIGNER_FONT_FOLDER}/${font})
    message(FATAL_ERROR "${SIGNER_FONT_FOLDER}/${font} is missing: run scripts/packages.sh build")
  endif()
  configure_file(${SIGNER_FONT_FOLDER}/${font} ${SIGNER_FONT_DIR}/${font} COPYONLY)
  list(APPEND SIGNER_EMBEDDED_FONTS ${SIGNER_FONT_DIR}/${font})
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/IconFonts.cmake)

# Adds the files above to a core library as resources under ":/licenses",
# ":/fonts/Quicksand" and, for the icon fonts, ":/fonts".
function(signer_third_party_resources target)
  qt_add_resources(${target} "${target}_licenses" PREFIX "/licenses"
    BASE ${SIGNER_LICENSE_DIR} FILES ${SIGNER_LICENSE_FILES})
  qt_add_resources(${target} "${target}_fonts" PREFIX "/fonts/Quicksand"
    BASE ${SIGNER_FONT_DIR} FILES ${SIGNER_EMBEDDED_FONTS})
  qt_add_resources(${target} "${target}_icon_fonts" PREFIX "/fonts"
    BASE ${SIGNER_ICON_FONT_DIR} FILES ${SIGNER_ICON_FONTS})
endfunction()
