# Installed files besides the programs, and the Debian package that CPack makes of an install
# (scripts/package builds the release preset and runs cpack in build-release/).
#
# The version is the project version set once in the top CMakeLists.txt: a package built from a tree with
# local changes carries the same version as one built from a clean checkout.

set(WARD_HOMEPAGE "https://www.halvix.com/wardmere/"
    CACHE STRING "Home page named by the Debian package and the AppStream metainfo (ends with /)")
set(WARD_SCREENSHOT_URL "${WARD_HOMEPAGE}screenshots/"
    CACHE STRING "Where the metainfo's screenshots (docs/screenshots/*.png) are published (ends with /)")
set(WARD_PACKAGE_MAINTAINER "Wardmere administration tools team <wardmere-tools@halvix.com>"
    CACHE STRING "Maintainer field of the Debian package")
# The console's identity on the desktop: desktop entry, icon and metainfo share it, and the console
# names it as its desktop file name.
set(WARD_APP_ID "com.halvix.wardconsole")

# The day this version was released; the metainfo and the package changelog name it. Change it together
# with the version.
set(WARD_RELEASE_DATE 2026-12-15)
execute_process(COMMAND date -u -R -d "${WARD_RELEASE_DATE} 12:00" OUTPUT_VARIABLE WARD_RELEASE_DATE_RFC2822
  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)

set(WARD_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(WARD_DOC_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/doc/wardmere)

# --- Man pages, compressed as Debian wants them (gzip -9n: no name or time stamp inside).
set(WARD_MAN_PAGES wardctl.1 ward-devserver.1)
if(WARD_GUI)
  list(APPEND WARD_MAN_PAGES wardconsole.1 wardmigrate.8 wardportnote.8)
endif()
set(ward_man_outputs)
foreach(page IN LISTS WARD_MAN_PAGES)
  set(src ${PROJECT_SOURCE_DIR}/docs/${page})
  set(out ${CMAKE_BINARY_DIR}/man/${page}.gz)
  string(REGEX REPLACE "^.*\\.([0-9])$" "\\1" section ${page})
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND sh -c "gzip -9nc \"$0\" > \"$1\"" ${src} ${out}
    DEPENDS ${src}
    COMMENT "Compressing man page ${page}"
    VERBATIM)
  list(APPEND ward_man_outputs ${out})
  install(FILES ${out} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()
add_custom_target(ward_man_pages ALL DEPENDS ${ward_man_outputs})

# --- Desktop integration of the console: menu entry, icon in the hicolor theme, AppStream metainfo.
if(WARD_GUI)
  install(FILES ${WARD_PACKAGING_DIR}/${WARD_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  # One picture for the window and the menu: the PNGs are the ones compiled into the console.
  foreach(size 16 22 24 32 48 64 128 256)
    install(FILES ${PROJECT_SOURCE_DIR}/gui/resources/icons/wardconsole-${size}.png
      DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME ${WARD_APP_ID}.png)
  endforeach()
  install(FILES ${PROJECT_SOURCE_DIR}/gui/resources/product.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${WARD_APP_ID}.svg)
  configure_file(${WARD_PACKAGING_DIR}/${WARD_APP_ID}.metainfo.xml.in
    ${CMAKE_BINARY_DIR}/packaging/${WARD_APP_ID}.metainfo.xml @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/${WARD_APP_ID}.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()

# --- Package documentation: copyright and the changelog a native Debian package carries.
configure_file(${WARD_PACKAGING_DIR}/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  COMMAND sh -c "gzip -9nc \"$0\" > \"$1\"" ${CMAKE_BINARY_DIR}/packaging/changelog
    ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog
  VERBATIM)
add_custom_target(ward_package_docs ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
install(FILES ${WARD_PACKAGING_DIR}/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  DESTINATION ${WARD_DOC_INSTALL_DIR})
install(FILES ${WARD_PACKAGING_DIR}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
  RENAME wardmere)

# --- The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME wardmere)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Halvix)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "administration tools for the Wardmere SSH/SFTP server")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # wardmere_<version>_<architecture>.deb
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${WARD_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${WARD_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The synopsis is the summary above; CPack indents this as Debian's extended description.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Wardmere is an SSH/SFTP server for Windows. This package holds the tools that
manage it from a Linux machine over its encrypted management port:
 wardconsole, a desktop console for every server setting, the users, their
   virtual folders and keys, the server's files and its log;
 wardctl, a command-line tool that adds, edits and deletes users, virtual
   folders and key pairs, one command per run;
 ward-devserver, a stand-in management endpoint for trying the tools out.
The installer helpers wardmigrate and wardportnote are kept off the PATH,
in /usr/libexec/wardmere.")
# A purge removes the recent-servers list the console keeps in the machine-wide folder.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${WARD_PACKAGING_DIR}/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
