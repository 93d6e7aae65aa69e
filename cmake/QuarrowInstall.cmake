# What a user's machine gets: the program, its man page, the bash completion and the user
# documentation; and the Debian package built from exactly that (`cpack -G DEB` in the build folder,
# or scripts/package.sh). The test server, fuzzers, benchmarks and test programs stay in the build.
include(GNUInstallDirs)

# Debian installs man pages compressed; -n keeps the name and time stamp out, so two builds of
# the same page give the same bytes.
set(QUARROW_MAN_PAGE ${PROJECT_BINARY_DIR}/man/quarrow.1.gz)
add_custom_command(
  OUTPUT ${QUARROW_MAN_PAGE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
  COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/docs/quarrow.1 > ${QUARROW_MAN_PAGE}
  DEPENDS ${PROJECT_SOURCE_DIR}/docs/quarrow.1
  COMMENT "Compressing the man page"
  VERBATIM)
add_custom_target(quarrow_man ALL DEPENDS ${QUARROW_MAN_PAGE})
# Building just the program (`--target quarrow`) leaves everything the install rules need.
add_dependencies(quarrow quarrow_man)

install(TARGETS quarrow RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${QUARROW_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/scripts/completion/quarrow.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME quarrow)
# The package's own folder is named after the package, not the project ("Quarrow").
set(QUARROW_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/quarrow)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/sessions.md
        DESTINATION ${QUARROW_DOC_DIR})
# The window's desktop entry and icon, where the build has a window.
if(QUARROW_WITH_UI)
  install(FILES ${PROJECT_SOURCE_DIR}/data/quarrow.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/data/quarrow.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()

# Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quarrow)
set(CPACK_PACKAGE_VENDOR Norvale)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "copy data from SQLite into Microsoft SQL Server")
# The summary above is the synopsis line; this is the extended description below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Quarrow copies a table, a query or a set of tables of a SQLite database into\n\
SQL Server tables, creating missing tables, and loads rows by Append,\n\
Replace, Update or Upsert. Conversions are saved as session files and run\n\
unattended from the command line, shell scripts, cron or systemd timers.")
set(CPACK_DEBIAN_PACKAGE_SECTION database)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(QUARROW_PACKAGE_MAINTAINER "Quarrow maintainers <quarrow@example.com>"
    CACHE STRING "Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUARROW_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
# Package dependencies come from the libraries the program really links (dpkg-shlibdeps, in
# dpkg-dev). Without that tool the list below is what the Debian 12 build links: SQLite, FreeTDS
# db-lib, PCRE2 and Nettle, besides the C and C++ run-time libraries.
find_program(QUARROW_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(QUARROW_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "libc6 (>= 2.34), libgcc-s1 (>= 3.0), libstdc++6 (>= 12), libsqlite3-0 (>= 3.7.15), libsybdb5 (>= 1.00), libpcre2-8-0 (>= 10.32), libnettle8 (>= 3.4)")
endif()
include(CPack)
