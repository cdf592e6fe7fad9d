# A Debian package of the installed files: cpack -G DEB --config BUILD/CPackConfig.cmake.
# It installs under /usr whatever the build's own prefix is; the program's folder there is
# read-only, so the program keeps its settings in ~/.config/snapholme32/.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME snapholme32)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Quorvellan)
set(CPACK_PACKAGE_CONTACT "Snapholme32 Lite maintainers <snapholme32@quorvellan.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "screen capture with rulers and icon-sized grabs")
set(CPACK_PACKAGE_DESCRIPTION
    "Snapholme32 Lite captures the whole screen, a rectangle, a window or\n\
control, or an icon-sized 32 x 32 square, and shows each capture in an\n\
image window with rulers, from which it can be saved as BMP or PNG,\n\
exported as PNG or JPEG, copied or printed.")
# The prefix at packaging time, with DESTDIR, so that the desktop entry names /usr.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What dpkg-shlibdeps cannot see: Qt's platform plugins and the SVG icon loader are plugins.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libqt6svg6")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "fonts-liberation2 | fonts-liberation, at-spi2-core, qt6-translations-l10n, qt6-wayland")
# The copyright and changelog Debian asks for, added to the package's tree only.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/deb/AddDocs.cmake)
set(SNAP_DEB_DOCS ${CMAKE_CURRENT_LIST_DIR}/deb)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/CPackProjectConfig.cmake)
file(WRITE ${CMAKE_BINARY_DIR}/CPackProjectConfig.cmake
     "set(SNAP_DEB_DOCS \"${SNAP_DEB_DOCS}\")\nset(SNAP_VERSION \"${PROJECT_VERSION}\")\n")
include(CPack)
