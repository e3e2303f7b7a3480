# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package of an installed copy: cpack -G DEB in the build folder
# (configure with -DCMAKE_INSTALL_PREFIX=/usr, as scripts/check-package.sh does).
# Library dependencies come from dpkg-shlibdeps, so they name the packages the
# built programs were linked against.
set(CPACK_PACKAGE_NAME orvex-telemetry)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "ORVEX ground station team")
set(CPACK_PACKAGE_CONTACT "ORVEX ground station team <ground-station@orvex.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "decoder for the telemetry of the ORVEX nanosatellites")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "decoder for the telemetry of the ORVEX nanosatellites
 Reads the link-layer PDUs of the ORVEX network (four satellites with two
 transceivers each) from KISS log files, PDU text dumps or a live TNC, and
 shows power-system (EPS) and attitude-control (ADCS) telemetry as
 engineering values: a parameter panel, history charts, hex dumps and frame
 statistics.
 .
 Also contains orvex-decode, which decodes logs into CSV and listings
 without the window, orvex-sim, which writes simulated telemetry, and
 orvex-archive, which keeps the frames of every station in the mission
 archive (SQLite, or PostgreSQL for a network of stations).")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The menu's icon theme; the window's platform plugins come with libqt6gui6,
# which dpkg-shlibdeps finds.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "hicolor-icon-theme")
include(CPack)
