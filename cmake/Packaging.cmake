# Debian packages, built by CPack ("cpack -G DEB" in a Release build; scripts/package):
#   varentim-connect          the headless program, its launcher, the systemd units, the
#                             manual page and the documentation (no Qt, no X)
#   varentim-connect-desktop  the windows module, the menu entry and the icon; depends on
#                             the headless package of the same version
# Everything below installs with "cmake --install" too, under CMAKE_INSTALL_PREFIX.

set(VC_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)
set(VC_PACKAGE_VERSION "1.0.0" CACHE STRING "Version of the Debian packages")
set(VC_PACKAGE_RELEASE "1" CACHE STRING "Debian revision of the packages")
set(VC_PACKAGE_MAINTAINER "Varentim Connect <connect@varentim.example>"
    CACHE STRING "Maintainer field of the Debian packages")
if(PROJECT_VERSION)
  set(VC_PACKAGE_VERSION ${PROJECT_VERSION})
endif()
set(VC_PACKAGE_FULL_VERSION "${VC_PACKAGE_VERSION}-${VC_PACKAGE_RELEASE}")

set(VC_LIBEXEC_DIR lib/varentim-connect)
set(VC_DOC_DIR share/doc/varentim-connect)
set(VC_DESKTOP_DOC_DIR share/doc/varentim-connect-desktop)

# Generated files: the gzip'd manual page and changelogs Debian asks for (-n: no name or
# time in the header, so the same input gives the same bytes).
set(VC_PKG_BUILD ${CMAKE_BINARY_DIR}/packaging)
string(TIMESTAMP VC_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
foreach(VC_PACKAGE_SOURCE varentim-connect varentim-connect-desktop)
  configure_file(${VC_PACKAGING_DIR}/debian/changelog.in
                 ${VC_PKG_BUILD}/${VC_PACKAGE_SOURCE}/changelog.Debian @ONLY)
endforeach()
set(VC_PKG_GZ
  ${VC_PKG_BUILD}/varentim-connect.1.gz
  ${VC_PKG_BUILD}/varentim-connect/changelog.Debian.gz
  ${VC_PKG_BUILD}/varentim-connect-desktop/changelog.Debian.gz)
add_custom_command(
  OUTPUT ${VC_PKG_GZ}
  COMMAND gzip -9n -c ${VC_PACKAGING_DIR}/varentim-connect.1 > ${VC_PKG_BUILD}/varentim-connect.1.gz
  COMMAND gzip -9n -c ${VC_PKG_BUILD}/varentim-connect/changelog.Debian
          > ${VC_PKG_BUILD}/varentim-connect/changelog.Debian.gz
  COMMAND gzip -9n -c ${VC_PKG_BUILD}/varentim-connect-desktop/changelog.Debian
          > ${VC_PKG_BUILD}/varentim-connect-desktop/changelog.Debian.gz
  DEPENDS ${VC_PACKAGING_DIR}/varentim-connect.1
          ${VC_PKG_BUILD}/varentim-connect/changelog.Debian
          ${VC_PKG_BUILD}/varentim-connect-desktop/changelog.Debian
  COMMENT "Compressing the manual page and the changelogs"
  VERBATIM)
add_custom_target(vc_package_files ALL DEPENDS ${VC_PKG_GZ})

# --- headless ---------------------------------------------------------------------------
install(TARGETS VarentimConnect RUNTIME DESTINATION ${VC_LIBEXEC_DIR} COMPONENT headless)
install(PROGRAMS ${VC_PACKAGING_DIR}/varentim-connect DESTINATION bin COMPONENT headless)
install(FILES ${VC_PACKAGING_DIR}/varentim-connect@.service ${VC_PACKAGING_DIR}/varentim-connect@.timer
              ${VC_PACKAGING_DIR}/varentim-connect-servidor.service
        DESTINATION lib/systemd/system COMPONENT headless)
install(FILES ${VC_PKG_BUILD}/varentim-connect.1.gz DESTINATION share/man/man1 COMPONENT headless)
# Rotation of the services' log (a conffile: packaging/debian/conffiles).
install(FILES ${VC_PACKAGING_DIR}/varentim-connect.logrotate DESTINATION /etc/logrotate.d
        RENAME varentim-connect COMPONENT headless)
install(FILES ${VC_PACKAGING_DIR}/debian/copyright ${VC_PKG_BUILD}/varentim-connect/changelog.Debian.gz
              ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/docs/deploy.md
              ${CMAKE_SOURCE_DIR}/docs/api.md
              ${CMAKE_SOURCE_DIR}/docs/guia.md
        DESTINATION ${VC_DOC_DIR} COMPONENT headless)
# The pictures the guide shows, beside it.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/imagens/ DESTINATION ${VC_DOC_DIR}/imagens
        COMPONENT headless FILES_MATCHING PATTERN "*.png")

# --- desktop ----------------------------------------------------------------------------
# The windows module, once a target builds it; until then the package holds only
# architecture-independent files.
# The build may name its target in VC_UI_MODULE_TARGET; otherwise the usual names are tried.
set(VC_UI_MODULE "")
foreach(VC_UI_TARGET ${VC_UI_MODULE_TARGET} vc_ui_module VarentimConnect-ui vc_ui)
  if(TARGET ${VC_UI_TARGET} AND NOT VC_UI_MODULE)
    get_target_property(VC_UI_TYPE ${VC_UI_TARGET} TYPE)
    if(VC_UI_TYPE STREQUAL "MODULE_LIBRARY" OR VC_UI_TYPE STREQUAL "SHARED_LIBRARY")
      set(VC_UI_MODULE ${VC_UI_TARGET})
      install(TARGETS ${VC_UI_TARGET} LIBRARY DESTINATION ${VC_LIBEXEC_DIR} COMPONENT desktop)
    endif()
  endif()
endforeach()
if(NOT VC_UI_MODULE)
  set(CPACK_DEBIAN_DESKTOP_PACKAGE_ARCHITECTURE all)
endif()
install(FILES ${VC_PACKAGING_DIR}/varentim-connect.desktop DESTINATION share/applications
        COMPONENT desktop)
install(FILES ${VC_PACKAGING_DIR}/varentim-connect.svg DESTINATION share/icons/hicolor/scalable/apps
        COMPONENT desktop)
install(FILES ${VC_PACKAGING_DIR}/debian/copyright ${VC_PKG_BUILD}/varentim-connect-desktop/changelog.Debian.gz
        DESTINATION ${VC_DESKTOP_DOC_DIR} COMPONENT desktop)

# --- CPack ------------------------------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME varentim-connect)
set(CPACK_PACKAGE_VENDOR "Varentim")
set(CPACK_PACKAGE_VERSION ${VC_PACKAGE_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL headless desktop)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${VC_PACKAGE_RELEASE})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${VC_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Library dependencies are read off the binaries by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

set(CPACK_DEBIAN_HEADLESS_PACKAGE_NAME varentim-connect)
set(CPACK_COMPONENT_HEADLESS_DESCRIPTION
  "integration runner for databases, files and web services\n\
Varentim Connect runs processes: named, ordered lists of actions that query\n\
databases (PostgreSQL, SQLite, ODBC), build CSV and JSON, insert in batches,\n\
send to HTTP endpoints, FTP, SFTP and S3, send e-mail and run Python scripts.\n\
This package holds the headless program, which cron or the\n\
varentim-connect@.timer systemd units run as varentim-connect -NAME, and the\n\
HTTP API (varentim-connect-servidor.service) that starts, watches and stops\n\
runs on request; it needs no display.")
# adduser makes the system user of the systemd units (postinst). libcurl, libpq, the ODBC
# driver manager, libmicrohttpd and libcrypto are loaded on first use, so the package
# scan does not see them: they are named here. libssh2 (SFTP) and libpython3 (the Python
# action) are loaded only when a process uses them. The schedules' time zones are read
# from tzdata's files.
set(CPACK_DEBIAN_HEADLESS_PACKAGE_DEPENDS
    "adduser, libcurl4, libpq5, libodbc2, libmicrohttpd12, libssl3, tzdata")
set(CPACK_DEBIAN_HEADLESS_PACKAGE_RECOMMENDS "libssh2-1")
set(CPACK_DEBIAN_HEADLESS_PACKAGE_SUGGESTS "libpython3.11, odbc-postgresql")
set(CPACK_DEBIAN_HEADLESS_PACKAGE_CONTROL_EXTRA ${VC_PACKAGING_DIR}/debian/postinst
                                               ${VC_PACKAGING_DIR}/debian/conffiles)
set(CPACK_DEBIAN_HEADLESS_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_DESKTOP_PACKAGE_NAME varentim-connect-desktop)
set(CPACK_DEBIAN_DESKTOP_PACKAGE_SECTION x11)
set(CPACK_COMPONENT_DESKTOP_DEPENDS headless)
set(CPACK_COMPONENT_DESKTOP_DESCRIPTION
  "integration runner for databases, files and web services (desktop)\n\
Varentim Connect runs processes: named, ordered lists of actions that query\n\
databases, build CSV and JSON, send them to web services, FTP, SFTP and S3 and\n\
send e-mail. This package adds the desktop window in which processes,\n\
connections and e-mail accounts are edited and run by hand, with its menu\n\
entry and icon.")

include(CPack)
