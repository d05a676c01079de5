# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package (./setup.sh package): everything the install rules
# install, under /usr, as kavro_<version>_<arch>.deb. Its dependencies are
# the packages of the libraries the program and the stations link
# (dpkg-shlibdeps), and the Qt platform plugins, which are loaded, not
# linked: the window needs xcb or wayland, the command line's images and
# reports the offscreen one.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kavro)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION "Kavro runs an EQCM measuring station: a potentiostat with a
quartz-crystal microbalance. It runs cyclic-voltammetry sweeps, draws the
current and the frequency change against the potential, saves measurement
files, exports text, prints a report and analyses charge and resistance.
A simulated station comes with it; the command line measures without a
display.")
set(CPACK_PACKAGE_CONTACT "The Kavro developers <kavro@example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${KAVRO_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The stations' own core libraries, found beside their modules.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${KAVRO_STATION_ROOT})
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
# Text in the graph, the report and the dialogs.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core")
include(CPack)
