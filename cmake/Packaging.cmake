# Installing on Linux: the program (installed with its target in src/app),
# its menu entry and icon; and the Debian package built from that install.
include_guard(GLOBAL)
include(GNUInstallDirs)

if(UNIX AND NOT APPLE)
    install(FILES "${PROJECT_SOURCE_DIR}/resources/tullor-names.desktop"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    # The menu entry names the icon "tullor-names"; the theme finds it by that name.
    install(FILES "${PROJECT_SOURCE_DIR}/resources/icon.png"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps
        RENAME tullor-names.png)
endif()

set(CPACK_PACKAGE_NAME "tullor-names")
set(CPACK_PACKAGE_VENDOR "Tullor Names developers")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
    "Corrects the names in the .DAT files of a Tullor data folder by exchanging\n"
    "the initials of the last and the first name, one file at a time or for\n"
    "every ticked file of the folder at once.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Tullor Names developers")
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
# dpkg-shlibdeps finds the Qt 6 libraries the program links, and with them
# the package holding the X11 platform plugin.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window layouts are measured in these fonts; others still work.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation2")

include(CPack)
