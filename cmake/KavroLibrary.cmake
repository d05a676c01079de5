# SPDX-License-Identifier: GPL-3.0-or-later
# kavro_add_library(name DIR dir... [INCLUDE dir] DEPS ...)
# Every folder of src/ is one static library made of all the sources in it
# (the core: all the folders under src/core/), so that a new file needs no
# edit of a build file. Its headers are included as "folder/Name.h" from
# INCLUDE (src/ unless given); the libraries that link it see them the same
# way.
function(kavro_add_library name)
  cmake_parse_arguments(ARG "" "INCLUDE" "DIR;DEPS;EXCLUDE" ${ARGN})
  if(NOT ARG_INCLUDE)
    set(ARG_INCLUDE ${CMAKE_SOURCE_DIR}/src)
  endif()
  set(sources "")
  foreach(dir ${ARG_DIR})
    file(GLOB found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h ${dir}/*.ui ${dir}/*.qrc)
    list(APPEND sources ${found})
  endforeach()
  foreach(ex ${ARG_EXCLUDE})
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${ex})
  endforeach()
  set(headers ${sources})
  list(FILTER headers INCLUDE REGEX "\\.h$")
  list(FILTER sources INCLUDE REGEX "\\.(cpp|qrc|ui)$")
  set(cpps ${sources})
  list(FILTER cpps INCLUDE REGEX "\\.cpp$")
  if(NOT cpps)
    # A folder of headers only so far.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${ARG_INCLUDE} ${CMAKE_SOURCE_DIR}/drivers/include
                           ${CMAKE_BINARY_DIR}/generated)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${sources} ${headers})
  target_include_directories(${name} PUBLIC ${ARG_INCLUDE} ${CMAKE_SOURCE_DIR}/drivers/include
                           ${CMAKE_BINARY_DIR}/generated)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# kavro_add_tests(name DIR dir LABEL label DEPS ...)
# One GoogleTest program per test folder; each TEST is its own CTest case,
# labelled `label` (unit, gui or process), except the suites named in
# KAVRO_THREAD_SUITES, labelled `threads`: they are run again under the
# thread sanitizer (ctest -L threads). A discovered test takes one label:
# gtest_discover_tests passes a list of labels on as separate words.
function(kavro_add_tests name)
  cmake_parse_arguments(ARG "" "DIR;LABEL" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp ${ARG_DIR}/*.h)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    KAVRO_SOURCE_DIR="${CMAKE_SOURCE_DIR}" KAVRO_BINARY_DIR="${CMAKE_BINARY_DIR}"
    KAVRO_STATION_ROOT="${KAVRO_STATION_ROOT}")
  # "Suite.*:Other.*", the gtest filter of the thread suites (any prefix of
  # a parameterised suite included).
  set(threads "")
  foreach(suite ${KAVRO_THREAD_SUITES})
    list(APPEND threads "${suite}.*" "*/${suite}.*")
  endforeach()
  list(JOIN threads ":" threads)
  gtest_discover_tests(${name}
    TEST_FILTER "-${threads}"
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 120 ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS "${ARG_LABEL}")
  gtest_discover_tests(${name}
    TEST_FILTER "${threads}"
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 120 ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS threads)
endfunction()
