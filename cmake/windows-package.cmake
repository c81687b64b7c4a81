# What the Windows build installs, all in one folder: the two programs, the
# asset file beside them (where they look for it), the licences and a short
# README; and its packages from cpack in the build folder:
#   cpack -G ZIP   vornikalo-VERSION-win64.zip
#   cpack -G NSIS  vornikalo-VERSION-win64.exe, a 64-bit installer with a
#                  Start-menu shortcut and an uninstaller (the template in
#                  cmake/NSIS.template.in)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE RENAME LICENSE.txt DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/assets/DejaVu-LICENSE RENAME DejaVu-LICENSE.txt DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/windows/README.txt DESTINATION .)

set(CPACK_PACKAGE_NAME vornikalo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Vornikalo authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small winter demo from the DOS era")
set(CPACK_PACKAGE_FILE_NAME vornikalo-${PROJECT_VERSION}-win64)
set(CPACK_PACKAGE_INSTALL_DIRECTORY Vornikalo)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Vornikalo)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR ZIP NSIS)
set(CPACK_STRIP_FILES ON)
# The zip unpacks into a folder of its own (the archive generators' default).
# The project's template (CMAKE_MODULE_PATH is where cpack looks for it).
list(PREPEND CMAKE_MODULE_PATH ${PROJECT_SOURCE_DIR}/cmake)
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_PACKAGE_NAME "Vornikalo ${PROJECT_VERSION}")
set(CPACK_NSIS_DISPLAY_NAME "Vornikalo ${PROJECT_VERSION}")
set(CPACK_NSIS_MUI_ICON ${PROJECT_BINARY_DIR}/src/desktop/vornikalo.ico)
set(CPACK_NSIS_MUI_UNIICON ${PROJECT_BINARY_DIR}/src/desktop/vornikalo.ico)
set(CPACK_NSIS_INSTALLED_ICON_NAME vornikalo.exe)
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_MODIFY_PATH OFF)
# The Start menu: the demo, and the README.
set(CPACK_PACKAGE_EXECUTABLES vornikalo "Vornikalo 99")
set(CPACK_NSIS_MENU_LINKS README.txt "Vornikalo README")
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
include(CPack)
