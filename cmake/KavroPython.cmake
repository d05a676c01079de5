# SPDX-License-Identifier: GPL-3.0-or-later
# The Python package kavro (python/) for the Debian package python3-kavro:
# its installed tree (the module and its dist-info, made by the package's
# own backend, python/backend/kavro_build.py) under Debian's
# /usr/lib/python3/dist-packages, the kvr-read command with its manual
# page, and the wheel build-package/kavro-<version>-py3-none-any.whl for
# `pip install`. Installed only as the component `python` (the package's
# build), never by a plain `cmake --install`.
# For Debian's python3 (/usr/bin/python3, 3.11 and later: the backend reads
# pyproject.toml with tomllib); elsewhere the build goes on without it.
find_package(Python3 3.11 COMPONENTS Interpreter)
if(NOT Python3_FOUND OR NOT EXISTS /usr/bin/python3)
  message(STATUS "no /usr/bin/python3 of 3.11 or later: no python3-kavro package")
  return()
endif()
set(KAVRO_PYTHON_PACKAGE ON)
file(GLOB kavro_python_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/python/kavro/*)
set(kavro_python_inputs ${kavro_python_sources} ${CMAKE_SOURCE_DIR}/python/pyproject.toml
    ${CMAKE_SOURCE_DIR}/python/README.md ${CMAKE_SOURCE_DIR}/python/backend/kavro_build.py)
set(backend ${CMAKE_SOURCE_DIR}/python/backend/kavro_build.py)
set(tree ${CMAKE_BINARY_DIR}/python-tree)
set(wheel ${CMAKE_BINARY_DIR}/kavro-${PROJECT_VERSION}-py3-none-any.whl)
set(script ${CMAKE_BINARY_DIR}/python-bin/kvr-read)
set(page ${CMAKE_BINARY_DIR}/man/kvr-read.1)
add_custom_command(OUTPUT ${tree}/kavro/__init__.py ${wheel}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${tree}
  # -B: no byte code beside the sources; Debian's python3 compiles its own.
  COMMAND ${Python3_EXECUTABLE} -B ${backend} tree ${tree}
  COMMAND ${Python3_EXECUTABLE} -B ${backend} wheel ${CMAKE_BINARY_DIR} > /dev/null
  DEPENDS ${kavro_python_inputs}
  COMMENT "Python package kavro and its wheel"
  VERBATIM)
# The command pip makes from the entry point, for Debian's python3.
file(CONFIGURE OUTPUT ${script} CONTENT "#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
import sys

from kavro.__main__ import run

if __name__ == \"__main__\":
    sys.exit(run())
")
file(CHMOD ${script} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
     WORLD_READ WORLD_EXECUTE)
set(outputs ${tree}/kavro/__init__.py ${wheel})
find_program(KAVRO_HELP2MAN help2man)
if(KAVRO_HELP2MAN)
  add_custom_command(OUTPUT ${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${CMAKE_COMMAND} -E env PYTHONPATH=${tree} PYTHONDONTWRITEBYTECODE=1
            ${KAVRO_HELP2MAN} --no-info --section=1
            "--name=print the points or the method of a Kavro measurement file"
            --output=${page} ${script}
    COMMAND gzip -9nf ${page}
    DEPENDS ${tree}/kavro/__init__.py ${script}
    COMMENT "Manual page kvr-read.1"
    VERBATIM)
  list(APPEND outputs ${page}.gz)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT python EXCLUDE_FROM_ALL)
endif()
add_custom_target(kavro_python ALL DEPENDS ${outputs})
install(DIRECTORY ${tree}/ DESTINATION lib/python3/dist-packages COMPONENT python EXCLUDE_FROM_ALL)
install(PROGRAMS ${script} DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT python EXCLUDE_FROM_ALL)
install(FILES ${CMAKE_SOURCE_DIR}/data/copyright ${CMAKE_BINARY_DIR}/data/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/python3-kavro COMPONENT python EXCLUDE_FROM_ALL)
install(FILES ${CMAKE_SOURCE_DIR}/data/lintian/python3-kavro
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides COMPONENT python EXCLUDE_FROM_ALL)
