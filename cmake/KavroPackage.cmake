# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian packages (./setup.sh package), under /usr:
# - kavro_<version>_<arch>.deb: everything the install rules install (the
#   component `kavro`). Its dependencies are the packages of the libraries
#   the program and the stations link (dpkg-shlibdeps), and the Qt platform
#   plugins, which are loaded, not linked: the window needs xcb or wayland,
#   the command line's images and reports the offscreen one.
# - python3-kavro_<version>_all.deb: the Python package for Debian's
#   python3 (the component `python`, cmake/KavroPython.cmake).
# The maintainer is the one who builds the package: KAVRO_MAINTAINER
# ("Name <address>"; setup.sh takes DEBFULLNAME and DEBEMAIL, as Debian's
# own tools do). Without a web page (KAVRO_HOMEPAGE) the field is left out.
set(KAVRO_MAINTAINER "" CACHE STRING "The packages' maintainer, \"Name <address>\"")
if(NOT KAVRO_MAINTAINER)
  # CPack needs one to make a package at all; a build that only installs
  # does not.
  set(KAVRO_MAINTAINER "unknown <unknown>")
endif()
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kavro)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_CONTACT "${KAVRO_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL kavro)
if(KAVRO_PYTHON_PACKAGE)
  list(APPEND CPACK_COMPONENTS_ALL python)
endif()
if(KAVRO_HOMEPAGE)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${KAVRO_HOMEPAGE})
endif()

set(CPACK_DEBIAN_KAVRO_PACKAGE_NAME kavro)
set(CPACK_DEBIAN_KAVRO_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_KAVRO_PACKAGE_SECTION science)
set(CPACK_DEBIAN_KAVRO_DESCRIPTION "Kavro runs an EQCM measuring station: a potentiostat with a
quartz-crystal microbalance. It runs cyclic-voltammetry sweeps, draws the
current and the frequency change against the potential, saves measurement
files, exports text, prints a report and analyses charge and resistance.
A simulated station comes with it; the command line measures without a
display.")
set(CPACK_DEBIAN_KAVRO_PACKAGE_SHLIBDEPS ON)
# The stations' own core libraries, found beside their modules.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${KAVRO_STATION_ROOT})
set(CPACK_DEBIAN_KAVRO_PACKAGE_DEPENDS "qt6-qpa-plugins")
# Text in the graph, the report and the dialogs.
set(CPACK_DEBIAN_KAVRO_PACKAGE_RECOMMENDS "fonts-dejavu-core")

set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-kavro)
set(CPACK_DEBIAN_PYTHON_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PYTHON_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON_DESCRIPTION "Python reader of Kavro measurement files
The module kavro reads the measurement files (*.kvr) of the Kavro EQCM
station: the points and the method, with the standard library alone; with
numpy as arrays, with pandas as a table that adds time, frequency change,
mass change and charge; and draws them with matplotlib. The command
kvr-read prints a file's points or method.")
set(CPACK_DEBIAN_PYTHON_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3:any")
set(CPACK_DEBIAN_PYTHON_PACKAGE_RECOMMENDS "python3-numpy, python3-pandas")
set(CPACK_DEBIAN_PYTHON_PACKAGE_SUGGESTS "python3-matplotlib, kavro")
# The byte code made on install and removed with the package.
set(CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_EXTRA
    ${CMAKE_SOURCE_DIR}/data/python3-kavro/postinst ${CMAKE_SOURCE_DIR}/data/python3-kavro/prerm)
set(CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
