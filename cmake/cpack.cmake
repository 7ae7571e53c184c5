# The packages, built with `cpack` in the build folder from what
# cmake/install.cmake installs:
#   Linux:   ncreloc_<version>_amd64.deb   (configure with -DCMAKE_INSTALL_PREFIX=/usr)
#   Windows: ncreloc-<version>-win64.zip

set(CPACK_PACKAGE_NAME ncreloc)
set(CPACK_PACKAGE_VENDOR "the ncreloc authors")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "write NC subroutines relative to their own starting point")
set(CPACK_PACKAGE_DESCRIPTION
  "ncreloc post-processes an NC program for a CNC machine so that every\n\
subroutine in it is written relative to its own starting point, and moves\n\
the machine to that starting point in the main program instead.  CAM\n\
systems often output a subroutine (a pocket, a hole pattern) at the\n\
absolute place where it was drawn; after ncreloc the same subroutine can\n\
be called anywhere.\n\
\n\
File managers offer it in their Open With menu for NC programs (*.nc,\n\
*.ngc, *.tap, *.cnc, *.mpf).")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_CHECKSUM SHA256)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CPACK_SYSTEM_NAME win64)
  else()
    set(CPACK_SYSTEM_NAME win32)
  endif()
  set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME})
  # Explorer's "Extract all" makes the folder itself, named after the zip.
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  set(CPACK_GENERATOR DEB)
  # The settings go to /etc, outside the prefix: only an install into a
  # staging root (DESTDIR) puts them into the package.  The prefix is then
  # the configured one, which must be /usr for a Debian package.
  set(CPACK_SET_DESTDIR ON)
  set(CPACK_NCRELOC_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
  set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/cpack_options.cmake)
  set(CPACK_STRIP_FILES ON)

  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${NCRELOC_PACKAGE_CONTACT})
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # Depends from the libraries the executable really links (libc, libstdc++,
  # GTK 3 when the build found it), through dpkg-shlibdeps.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${NCRELOC_PACKAGING_DIR}/debian/conffiles)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
endif()

include(CPack)
