# Distributing the Windows program: `cpack` in the cross build makes a .zip
# holding tullor-names.exe, tullor-names-cli.exe and LICENSE.txt, and an
# installer built by NSIS (Debian's nsis provides makensis) from the
# project's own template, cmake/nsis/.
include_guard(GLOBAL)

set(TULLOR_APP_TITLE "Tullor Names Utility")

# The licence with Windows line endings, for Notepad and the installer's page.
file(READ "${PROJECT_SOURCE_DIR}/LICENSE" licence)
file(CONFIGURE OUTPUT "${PROJECT_BINARY_DIR}/LICENSE.txt" CONTENT "${licence}" @ONLY
    NEWLINE_STYLE CRLF)
install(FILES "${PROJECT_BINARY_DIR}/LICENSE.txt" DESTINATION .)

set(CPACK_PACKAGE_NAME "tullor-names")
set(CPACK_PACKAGE_VENDOR "Tullor Names developers")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "correct the names in Tullor data files")
set(CPACK_SYSTEM_NAME "win64")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Tullor Names")
set(CPACK_GENERATOR "ZIP;NSIS")
set(CPACK_STRIP_FILES ON)  # the debugging symbols stay in the build
set(CPACK_PACKAGE_DIRECTORY "${PROJECT_BINARY_DIR}")
# The template is found on the module path before CPack's stock one.
list(PREPEND CMAKE_MODULE_PATH "${CMAKE_CURRENT_LIST_DIR}/nsis")
# The template reads these when CPack fills it in: CPack passes on only
# variables named CPACK_.
set(CPACK_NSIS_TULLOR_APP_TITLE "${TULLOR_APP_TITLE}")
set(CPACK_NSIS_TULLOR_ICON "${TULLOR_ICON_ICO}")
set(CPACK_NSIS_TULLOR_FILE_VERSION "${PROJECT_VERSION}")
set(CPACK_NSIS_TULLOR_LICENSE "${PROJECT_BINARY_DIR}/LICENSE.txt")
# The template compiles the uninstaller's launcher from itself with it.
find_program(TULLOR_MAKENSIS makensis)
set(CPACK_NSIS_TULLOR_MAKENSIS "${TULLOR_MAKENSIS}")
include(CPack)
