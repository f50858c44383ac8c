#   signer_screens(<core target> PROGRAM valmorinde|signer-ozm [BASES <name> ...])
# Compiles a program's screens ahead of time with the Qt Quick compiler
# (qmlcachegen) into its core library, so that no screen is compiled while the
# program runs. The screens keep the addresses the code loads them by,
# qrc:/qml/<path below src/qml>:
#   Valmorinde  every .qml file under src/qml;
#   signer-ozm  the same, with each file under src/qml_signer_ozm in place of the one
#               at the same path below src/qml; each of BASES, a page whose
#               signer-ozm file builds on Valmorinde's, has Valmorinde's file
#               at <name>Base.qml.
# The module is the qml folder itself (its qmldir is qrc:/qml/qmldir).
function(signer_screens target)
  cmake_parse_arguments(ARG "" "PROGRAM" "BASES" ${ARGN})
  set(shared_dir ${PROJECT_SOURCE_DIR}/src/qml)
  set(ozm_dir ${PROJECT_SOURCE_DIR}/src/qml_signer_ozm)
  file(GLOB_RECURSE shared RELATIVE ${shared_dir} CONFIGURE_DEPENDS ${shared_dir}/*.qml)
  set(own)
  if(ARG_PROGRAM STREQUAL "signer-ozm")
    file(GLOB_RECURSE own RELATIVE ${ozm_dir} CONFIGURE_DEPENDS ${ozm_dir}/*.qml)
  endif()

  set(files)
  foreach(path IN LISTS shared)
    if(NOT path IN_LIST own)
      list(APPEND files ${shared_dir}/${path})
      set_source_files_properties(${shared_dir}/${path} PROPERTIES QT_RESOURCE_ALIAS ${path})
    endif()
  endforeach()
  foreach(path IN LISTS own)
    list(APPEND files ${ozm_dir}/${path})
    set_source_files_properties(${ozm_dir}/${path} PROPERTIES QT_RESOURCE_ALIAS ${path})
  endforeach()
  # A file has one resource path per folder's scope: a base page reaches its
  # second path through a link of its own.
  set(bases_dir ${CMAKE_CURRENT_BINARY_DIR}/screens_${target}_bases)
  file(MAKE_DIRECTORY ${bases_dir})
  foreach(name IN LISTS ARG_BASES)
    file(CREATE_LINK ${shared_dir}/${name}.qml ${bases_dir}/${name}Base.qml SYMBOLIC)
    list(APPEND files ${bases_dir}/${name}Base.qml)
    set_source_files_properties(${bases_dir}/${name}Base.qml PROPERTIES
      QT_RESOURCE_ALIAS ${name}Base.qml)
  endforeach()

  qt_add_qml_module(${target}
    URI qml
    VERSION 1.0
    RESOURCE_PREFIX /
    OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/screens_${target}/qml
    NO_PLUGIN
    NO_GENERATE_QMLTYPES
    QML_FILES ${files})
endfunction()
