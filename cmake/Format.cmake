# Formats the C and C++ sources of src/, tests/, bench/ and fuzz/ in place with the
# repository's .clang-format. Run through the build: cmake --build build --target format
#   cmake -DCLANG_FORMAT=<program> -DSOURCE_DIR=<repository> -P cmake/Format.cmake
# With -DCHECK=ON it changes nothing and fails when a file differs from its
# formatted form (the source_format test).
file(GLOB_RECURSE sources
  ${SOURCE_DIR}/src/*.cpp ${SOURCE_DIR}/src/*.h
  ${SOURCE_DIR}/tests/*.cpp ${SOURCE_DIR}/tests/*.h ${SOURCE_DIR}/tests/*.c
  ${SOURCE_DIR}/bench/*.cpp ${SOURCE_DIR}/bench/*.h
  ${SOURCE_DIR}/fuzz/*.cpp ${SOURCE_DIR}/fuzz/*.h)
list(LENGTH sources count)
if(CHECK)
  execute_process(COMMAND ${CLANG_FORMAT} --dry-run -Werror --style=file ${sources}
    WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Files above differ from .clang-format: cmake --build <build> --target format")
  endif()
  return()
endif()
message(STATUS "Formatting ${count} files")
execute_process(COMMAND ${CLANG_FORMAT} -i --style=file ${sources}
  WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "clang-format failed: ${result}")
endif()
