# Read by cpack for each package it builds (CPACK_PROJECT_CONFIG_FILE).
if(CPACK_GENERATOR STREQUAL "DEB" AND NOT CPACK_NCRELOC_INSTALL_PREFIX STREQUAL "/usr")
  message(FATAL_ERROR
    "The Debian package installs into /usr, but this build folder was configured "
    "for ${CPACK_NCRELOC_INSTALL_PREFIX}: configure it with -DCMAKE_INSTALL_PREFIX=/usr.")
endif()
