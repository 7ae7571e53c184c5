# Cross-compiling ncreloc.exe for Windows x86-64 with MinGW-w64 on Debian
# (package g++-mingw-w64-x86-64).  The compiler of the POSIX thread model is
# taken: only it carries std::thread (the save writes on a second thread);
# its thread library is linked statically like the rest of the runtime.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(NCRELOC_MINGW_PREFIX x86_64-w64-mingw32)
find_program(NCRELOC_MINGW_CXX NAMES ${NCRELOC_MINGW_PREFIX}-g++-posix ${NCRELOC_MINGW_PREFIX}-g++)
if(NOT NCRELOC_MINGW_CXX)
  message(FATAL_ERROR "MinGW-w64 C++ compiler not found (install g++-mingw-w64-x86-64)")
endif()
set(CMAKE_CXX_COMPILER ${NCRELOC_MINGW_CXX})
find_program(CMAKE_RC_COMPILER NAMES ${NCRELOC_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${NCRELOC_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The executable runs alone: no MinGW runtime DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
