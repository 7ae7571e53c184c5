# What `cmake --install` puts where, and the packages built from it (see
# cmake/cpack.cmake).  Included by the top-level CMakeLists.txt once the
# ncreloc target exists.  The version everywhere is the one of project().
#
# Linux, with the GNU install directories:
#   <prefix>/lib/ncreloc/ncreloc       the executable
#   <prefix>/bin/ncreloc               link to it
#   <sysconfdir>/ncreloc/ncreloc.ini   the settings, where administrators look
#   <prefix>/lib/ncreloc/ncreloc.ini   link to them
#   the manual page, the desktop entry, the MIME type of NC programs, the
#   licence and the README.
# The tool reads the .ini beside the path /proc/self/exe gives, which is the
# real file behind any link: the executable therefore lives in a folder of its
# own, where the settings link can stand beside it, and not in bin/.
# Not CMAKE_INSTALL_LIBDIR: on Debian that is the multiarch folder of shared
# libraries, while a program's private files belong in lib/<package>.
#
# Windows: one folder (the zip) with ncreloc.exe, a sample ncreloc.ini,
# README.txt and LICENSE.txt, all with CR LF line breaks.

include(GNUInstallDirs)

set(NCRELOC_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(NCRELOC_GENERATED_DIR ${PROJECT_BINARY_DIR}/packaging)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(NCRELOC_PACKAGE_CONTACT "ncreloc authors <ncreloc@example.org>" CACHE STRING
  "Maintainer of the packages, as \"Name <address>\"")

if(WIN32)
  # The version resource of the .exe reads its numbers from this header.
  configure_file(${CMAKE_CURRENT_LIST_DIR}/ncreloc_version.h.in
    ${NCRELOC_GENERATED_DIR}/ncreloc_version.h @ONLY)
  target_include_directories(ncreloc PRIVATE $<$<COMPILE_LANGUAGE:RC>:${NCRELOC_GENERATED_DIR}>)

  set(NCRELOC_SETTINGS_WHERE "; Keep it beside ncreloc.exe.")
  # Notepad of older Windows shows LF-only files as one long line.
  configure_file(${NCRELOC_PACKAGING_DIR}/ncreloc.ini.in
    ${NCRELOC_GENERATED_DIR}/windows/ncreloc.ini @ONLY NEWLINE_STYLE CRLF)
  configure_file(${NCRELOC_PACKAGING_DIR}/windows/README.txt.in
    ${NCRELOC_GENERATED_DIR}/windows/README.txt @ONLY NEWLINE_STYLE CRLF)
  configure_file(${PROJECT_SOURCE_DIR}/LICENSE
    ${NCRELOC_GENERATED_DIR}/windows/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)

  install(TARGETS ncreloc RUNTIME DESTINATION .)
  install(FILES
    ${NCRELOC_GENERATED_DIR}/windows/ncreloc.ini
    ${NCRELOC_GENERATED_DIR}/windows/README.txt
    ${NCRELOC_GENERATED_DIR}/windows/LICENSE.txt
    DESTINATION .)
else()
  set(NCRELOC_INSTALL_PRIVATEDIR lib/ncreloc)

  # The settings folder: <prefix>/etc normally, /etc for the prefix /usr (the
  # package).  An absolute folder is written as such, so that it stays /etc
  # when DESTDIR or CPack move the prefix.
  set(settings_dir ${CMAKE_INSTALL_SYSCONFDIR}/ncreloc)
  if(NOT CMAKE_INSTALL_FULL_SYSCONFDIR STREQUAL "${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_SYSCONFDIR}")
    set(settings_dir ${CMAKE_INSTALL_FULL_SYSCONFDIR}/ncreloc)
  endif()
  # Links inside the prefix are relative; a link from /usr to /etc is absolute
  # (Debian policy 10.5).
  if(IS_ABSOLUTE "${settings_dir}")
    set(settings_link ${settings_dir}/ncreloc.ini)
  else()
    file(RELATIVE_PATH settings_link ${CMAKE_INSTALL_PREFIX}/${NCRELOC_INSTALL_PRIVATEDIR}
      ${CMAKE_INSTALL_PREFIX}/${settings_dir}/ncreloc.ini)
  endif()
  file(RELATIVE_PATH program_link ${CMAKE_INSTALL_FULL_BINDIR}
    ${CMAKE_INSTALL_PREFIX}/${NCRELOC_INSTALL_PRIVATEDIR}/ncreloc)

  install(TARGETS ncreloc RUNTIME DESTINATION ${NCRELOC_INSTALL_PRIVATEDIR})
  if(IS_ABSOLUTE "${settings_dir}")
    set(settings_path ${settings_dir}/ncreloc.ini)
  else()
    set(settings_path ${CMAKE_INSTALL_PREFIX}/${settings_dir}/ncreloc.ini)
  endif()
  set(NCRELOC_SETTINGS_WHERE
    "; This file is ${settings_path};\n; ${CMAKE_INSTALL_PREFIX}/${NCRELOC_INSTALL_PRIVATEDIR}/ncreloc.ini beside the executable is a link to it.")
  configure_file(${NCRELOC_PACKAGING_DIR}/ncreloc.ini.in ${NCRELOC_GENERATED_DIR}/ncreloc.ini @ONLY)
  install(FILES ${NCRELOC_GENERATED_DIR}/ncreloc.ini DESTINATION ${settings_dir})
  install(CODE "
    function(ncreloc_install_link name target)
      set(name \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${name}\")
      message(STATUS \"Installing: \${name} -> \${target}\")
      get_filename_component(folder \"\${name}\" DIRECTORY)
      file(MAKE_DIRECTORY \"\${folder}\")
      file(CREATE_LINK \"\${target}\" \"\${name}\" SYMBOLIC)
      list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${name}\")
      set(CMAKE_INSTALL_MANIFEST_FILES \"\${CMAKE_INSTALL_MANIFEST_FILES}\" PARENT_SCOPE)
    endfunction()
    ncreloc_install_link(${NCRELOC_INSTALL_PRIVATEDIR}/ncreloc.ini ${settings_link})
    ncreloc_install_link(${CMAKE_INSTALL_BINDIR}/ncreloc ${program_link})
  ")

  # Manual page and Debian changelog compressed the Debian way: gzip -9,
  # without a name or time stamp, so that every build gives the same bytes.
  configure_file(${NCRELOC_PACKAGING_DIR}/ncreloc.1.in ${NCRELOC_GENERATED_DIR}/ncreloc.1 @ONLY)
  configure_file(${NCRELOC_PACKAGING_DIR}/debian/changelog.in
    ${NCRELOC_GENERATED_DIR}/changelog @ONLY)
  execute_process(COMMAND gzip -9nkf ncreloc.1 changelog
    WORKING_DIRECTORY ${NCRELOC_GENERATED_DIR} COMMAND_ERROR_IS_FATAL ANY)

  install(FILES ${NCRELOC_GENERATED_DIR}/ncreloc.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${NCRELOC_PACKAGING_DIR}/ncreloc.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${NCRELOC_PACKAGING_DIR}/ncreloc-mime.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME ncreloc.xml)
  install(FILES
    ${NCRELOC_PACKAGING_DIR}/debian/copyright
    ${NCRELOC_GENERATED_DIR}/changelog.gz
    ${PROJECT_SOURCE_DIR}/README.md
    DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

include(${CMAKE_CURRENT_LIST_DIR}/cpack.cmake)
