# Installing on Linux: the program (installed with its target in src/app),
# its menu entry, the data files' type, icons, software-centre description,
# manual page and package documents; and the Debian package built from that install.
include_guard(GLOBAL)
include(GNUInstallDirs)

# The desktop's name for the program: the menu entry, its icon and its
# description are all named by it.
set(TULLOR_APP_ID "example.tullor_names.tullor_names")
set(TULLOR_MAINTAINER "Tullor Names developers <maintainers@tullor-names.example>")

if(UNIX AND NOT APPLE)
    install(FILES "${PROJECT_SOURCE_DIR}/resources/${TULLOR_APP_ID}.desktop"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES "${PROJECT_SOURCE_DIR}/resources/${TULLOR_APP_ID}.metainfo.xml"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
    # The data files' type, which the menu entry lists (dpkg's trigger of
    # shared-mime-info updates the database).
    install(FILES "${PROJECT_SOURCE_DIR}/resources/${TULLOR_APP_ID}.mime.xml"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME ${TULLOR_APP_ID}.xml)
    # Drawn by scripts/make-icon.py, one file a size, named after the app id.
    install(DIRECTORY "${PROJECT_SOURCE_DIR}/resources/icons/hicolor"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)

    # Manual pages and changelogs are installed compressed; -n leaves the
    # time out, so the same sources give the same bytes.
    find_program(TULLOR_GZIP gzip REQUIRED)
    set(compressed "")
    foreach(document tullor-names.1 changelog)
        set(copy "${PROJECT_BINARY_DIR}/docs/${document}")
        add_custom_command(OUTPUT "${copy}.gz"
            COMMAND "${CMAKE_COMMAND}" -E copy "${PROJECT_SOURCE_DIR}/docs/${document}" "${copy}"
            COMMAND "${TULLOR_GZIP}" -9nf "${copy}"
            DEPENDS "${PROJECT_SOURCE_DIR}/docs/${document}"
            VERBATIM)
        list(APPEND compressed "${copy}.gz")
    endforeach()
    add_custom_target(tullor_documents ALL DEPENDS ${compressed})

    install(FILES "${PROJECT_BINARY_DIR}/docs/tullor-names.1.gz"
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    install(FILES "${PROJECT_SOURCE_DIR}/docs/copyright" "${PROJECT_BINARY_DIR}/docs/changelog.gz"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tullor-names)
endif()

set(CPACK_PACKAGE_NAME "tullor-names")
set(CPACK_PACKAGE_VENDOR "Tullor Names developers")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "correct the names in Tullor data files")
set(CPACK_PACKAGE_DESCRIPTION
    "Tullor Names Utility corrects the names in the .dat files of a Tullor data\n"
    "folder by exchanging the initials of the last and the first name, one file\n"
    "at a time or for every ticked file of the folder at once.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_STRIP_FILES ON)
# Folders the install creates get 0755 under a group-writable umask too
# (002); a stricter umask still narrows them.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TULLOR_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
# dpkg-shlibdeps (dpkg-dev, with file) finds the Qt 6 libraries the program
# links; the Qt GUI library holds the X11 and offscreen platform plugins.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window layouts are measured in these fonts; others still work. On a
# Wayland session without X the program needs Qt's Wayland platform plugin.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation2, qt6-wayland")

include(CPack)
