# The packages: on Windows `cpack -G ZIP` in a build directory writes chirarin-<version>-win64.zip
# (or -win32) with the three programs, a short read-me and the licence; elsewhere `cpack -G DEB`
# writes chirarin_<version>_<arch>.deb with whatever the install rules put under /usr.
if(WIN32)
  # Text files with Windows's line ends, for Notepad before Windows 10 1809 and its like.
  configure_file(${PROJECT_SOURCE_DIR}/res/README-windows.txt.in README.txt @ONLY
                 NEWLINE_STYLE CRLF)
  configure_file(${PROJECT_SOURCE_DIR}/LICENSE LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${PROJECT_BINARY_DIR}/README.txt ${PROJECT_BINARY_DIR}/LICENSE.txt DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_NAME chirarin)
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CPACK_PACKAGE_FILE_NAME chirarin-${PROJECT_VERSION}-win64)
  else()
    set(CPACK_PACKAGE_FILE_NAME chirarin-${PROJECT_VERSION}-win32)
  endif()
  set(CPACK_STRIP_FILES ON)
  include(CPack)
  return()
endif()

# The documentation Debian asks of every package, installed by `cmake --install` too: the
# changelog, compressed as for a native package, and the copyright file in the machine-readable
# format, with LICENSE's text. Debian calls the MIT licence's text "Expat".
find_program(GZIP gzip REQUIRED)
add_custom_command(
  OUTPUT changelog.gz
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/CHANGELOG changelog
  COMMAND ${GZIP} -9nf changelog
  DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG
  COMMENT "Compressing the changelog")
add_custom_target(chirarin_changelog ALL DEPENDS changelog.gz)

file(READ ${PROJECT_SOURCE_DIR}/LICENSE _license)
string(REGEX REPLACE "^.*\nCopyright [^\n]*\n\n" "" _license "${_license}")
string(STRIP "${_license}" _license)
string(REPLACE "\n\n" "\n.\n" _license "${_license}")
string(REPLACE "\n" "\n " _license "${_license}")
file(CONFIGURE OUTPUT copyright @ONLY CONTENT "\
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${PROJECT_NAME}
Source: ${PROJECT_HOMEPAGE_URL}

Files: *
Copyright: ${CHIRARIN_COPYRIGHT}
License: Expat
 ${_license}
")
install(FILES ${PROJECT_BINARY_DIR}/copyright ${PROJECT_BINARY_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME chirarin)
# CPack's default keeps only three parts of the version; the package carries all four.
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "${CHIRARIN_AUTHORS}")
set(CPACK_PACKAGE_CONTACT "${CHIRARIN_AUTHORS} <dev@chirarin.invalid>")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Full-screen test patterns for checking and adjusting monitors")
# One line of the package's description per line here, each short enough for a terminal.
set(CPACK_PACKAGE_DESCRIPTION "\
Fills the whole screen, pixel for pixel, with a cross-hatch, solid colours,
grey gradations or near-white and near-black shapes, for adjusting position,
geometry, tone, brightness and contrast and for finding defective pixels.
chirarin-render writes the same patterns to PNG files, for a TV, a projector
or a phone; chirarin-check tells whether the desktop shows them pixel for
pixel on each monitor (scale, colour depth, gamma ramp, compositor).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps names the packages of the libraries the programs link (Qt, the C++ runtime); what
# is only loaded at run time is named here. The program cannot start without the X11 platform
# plugin, and its launcher is unreadable without the Japanese face of the forms. It works without
# the alert sound's library (opened at the first alert; the X bell stands in) and without the
# Wayland platform plugin (X11 through XWayland stands in).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-ipafont-gothic")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libcanberra0, qt6-wayland")
include(CPack)
