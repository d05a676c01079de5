# SPDX-License-Identifier: GPL-3.0-or-later
# Stations: the five driver libraries of one station, with the libraries
# they load, in one directory <libdir>/kavro/station-<name>/, in the build
# tree (under the build directory) as in the install tree. The program
# takes `--station NAME` as that directory relative to its own executable,
# through KAVRO_STATION_ROOT_FROM_BINDIR (generated/kavro/InstallLayout.h),
# so an install under any prefix finds its stations.
if(IS_ABSOLUTE "${CMAKE_INSTALL_BINDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  message(FATAL_ERROR "Kavro installs relocatably: CMAKE_INSTALL_BINDIR and CMAKE_INSTALL_LIBDIR "
                      "must be relative to the prefix")
endif()
set(KAVRO_STATION_ROOT ${CMAKE_BINARY_DIR}/${CMAKE_INSTALL_LIBDIR}/kavro)
set(KAVRO_STATION_INSTALL_ROOT ${CMAKE_INSTALL_LIBDIR}/kavro)
file(RELATIVE_PATH KAVRO_STATION_ROOT_FROM_BINDIR
     /${CMAKE_INSTALL_BINDIR} /${KAVRO_STATION_INSTALL_ROOT})
configure_file(${CMAKE_CURRENT_LIST_DIR}/InstallLayout.h.in
               ${CMAKE_BINARY_DIR}/generated/kavro/InstallLayout.h @ONLY)

# Builds every declared station.
add_custom_target(kavro_stations)

# kavro_add_station(NAME name MODULES sampl vout posta clokk herza [CORE lib ...])
# Declares the station `name` made of the shared-library targets MODULES,
# given in the order SAMPL VOUT POSTA CLOKK HERZA (each gets that module's
# file name, lib<MODULE>.so), and CORE, the shared libraries of the
# station's own that the modules load. All of them are built into and
# installed in station-<name>/ and find each other there ($ORIGIN). The
# target kavro_station_<name> builds them all; the program depends on
# every declared station (target kavro_stations).
function(kavro_add_station)
  cmake_parse_arguments(ARG "" "NAME" "MODULES;CORE" ${ARGN})
  if(NOT ARG_NAME MATCHES "^[a-z0-9][a-z0-9_-]*$")
    message(FATAL_ERROR "kavro_add_station: NAME '${ARG_NAME}' is not a station name "
                        "(lower-case letters, digits, '-', '_')")
  endif()
  list(LENGTH ARG_MODULES count)
  if(NOT count EQUAL 5)
    message(FATAL_ERROR "kavro_add_station(${ARG_NAME}): MODULES takes five targets, "
                        "SAMPL VOUT POSTA CLOKK HERZA in that order")
  endif()
  set(dir ${KAVRO_STATION_ROOT}/station-${ARG_NAME})
  set(names SAMPL VOUT POSTA CLOKK HERZA)
  foreach(i RANGE 4)
    list(GET ARG_MODULES ${i} target)
    list(GET names ${i} module)
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${module})
  endforeach()
  # Every symbol resolved at link time, and libc named even by a module
  # that calls it only through the core: a library loaded with dlopen must
  # bring all it needs, so a missing one fails the build, not the start.
  # (Clang's sanitizer runtimes live in the executable alone, so the fuzz
  # build leaves the check out.) libc by its shared object: -lc is a linker
  # script whose libc.so.6 the default --as-needed drops all the same.
  foreach(target IN LISTS ARG_MODULES ARG_CORE)
    if(NOT KAVRO_FUZZ)
      target_link_options(${target} PRIVATE -Wl,--no-undefined)
    endif()
    target_link_libraries(${target} PRIVATE -Wl,--push-state,--no-as-needed -l:libc.so.6 -Wl,--pop-state)
  endforeach()
  set_target_properties(${ARG_MODULES} ${ARG_CORE} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${dir}
    # One search path, the station's own directory, in the build as in the
    # install (nothing to rewrite when installing).
    BUILD_WITH_INSTALL_RPATH ON
    INSTALL_RPATH "$ORIGIN")
  install(TARGETS ${ARG_MODULES} ${ARG_CORE}
          LIBRARY DESTINATION ${KAVRO_STATION_INSTALL_ROOT}/station-${ARG_NAME})
  add_custom_target(kavro_station_${ARG_NAME} DEPENDS ${ARG_MODULES} ${ARG_CORE})
  add_dependencies(kavro_stations kavro_station_${ARG_NAME})
endfunction()
