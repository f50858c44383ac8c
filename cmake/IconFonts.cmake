# The screens' icon fonts, made at configure time from Debian's Font Awesome
# 4.7 (SIL OFL 1.1): each code point a screen names gets a glyph of that font.
find_program(SIGNER_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
set(SIGNER_ICON_SOURCE /usr/share/fonts/truetype/font-awesome/fontawesome-webfont.ttf)
if(NOT SIGNER_PYTHON OR NOT EXISTS ${SIGNER_ICON_SOURCE})
  message(FATAL_ERROR "python3 or ${SIGNER_ICON_SOURCE} is missing: run scripts/packages.sh build")
endif()
set(SIGNER_ICON_FONT_DIR ${PROJECT_BINARY_DIR}/third_party/icon_fonts)
file(MAKE_DIRECTORY ${SIGNER_ICON_FONT_DIR})

# Code points of the screens' own glyphs, each drawn with the Font Awesome glyph
# after the "=". The Font Awesome code points stand for themselves.
set(SIGNER_ICONS_fontello
  E800=f00c E801=f00d E802=f067 E803=f093 E804=f005 E805=f040 E806=f013 E807=f023
  E808=f084 E809=f021 E80A=f002 E80B=f0c1 E80C=f0c2 E80D=f05a E80E=f019 E810=f0c5
  E813=f132 E814=f059 E815=f044 E83D=f08b
  F0C9=f0c9 F0CA=f0ca F129=f129 F164=f164 F187=f187 F1F8=f1f8 F2C2=f2c2 F2C3=f2c3)
set(SIGNER_ICONS_fontello_storage
  E800=f07b E801=f07c E802=f15b E803=f0a0
  F0F6=f0f6 F114=f114 F115=f115 F15B=f15b F15C=f15c F1C1=f1c1 F1C2=f1c2 F1C3=f1c3
  F1C4=f1c4 F1C5=f1c5 F1D0=f1d0 F1D1=f1d1)
set(SIGNER_ICONS_otp F2C1=f2c1)
set(SIGNER_ICON_FAMILY_fontello fontello)
set(SIGNER_ICON_FAMILY_fontello_storage fontello_storage)
set(SIGNER_ICON_FAMILY_otp certificate)

set(SIGNER_ICON_FONTS)
foreach(font fontello fontello_storage otp)
  set(output ${SIGNER_ICON_FONT_DIR}/${font}.ttf)
  execute_process(
    COMMAND ${SIGNER_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/make_icon_font.py ${SIGNER_ICON_SOURCE}
      ${output} ${SIGNER_ICON_FAMILY_${font}} ${SIGNER_ICONS_${font}}
    RESULT_VARIABLE result ERROR_VARIABLE error)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "icon font ${font}: ${error} (run scripts/packages.sh build)")
  endif()
  list(APPEND SIGNER_ICON_FONTS ${output})
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_LIST_DIR}/make_icon_font.py ${SIGNER_ICON_SOURCE})
