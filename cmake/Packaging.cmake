# The Debian package: `cpack -G DEB` in a build directory writes chirarin_<version>_<arch>.deb
# with whatever the install rules put under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME chirarin)
# CPack's default keeps only three parts of the version; the package carries all four.
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Chirarin developers")
set(CPACK_PACKAGE_CONTACT "Chirarin developers <dev@chirarin.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Full-screen test patterns for checking and adjusting monitors")
set(CPACK_PACKAGE_DESCRIPTION "Fills the whole screen, pixel for pixel, with a cross-hatch, \
solid colours, grey gradations or near-white and near-black shapes, for adjusting position, \
geometry, tone, brightness and contrast and for finding defective pixels.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps names the packages of the libraries the programs link (Qt, libcanberra when the
# build found it, the C++ runtime); what is only loaded or used at run time is named here: the X11
# platform plugin and the Japanese face of the forms.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-ipafont-gothic")
include(CPack)
