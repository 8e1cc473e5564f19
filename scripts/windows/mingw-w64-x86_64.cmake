# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (posix threads,
# which std::thread and Qt need).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(NETKITE_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${NETKITE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${NETKITE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${NETKITE_MINGW_TRIPLE}-windres)

# Libraries, headers and packages only from the mingw sysroot and the
# prefixes of CMAKE_PREFIX_PATH (Qt and cJSON built for Windows), never the
# host's; programs from the host (Qt's host tools come through QT_HOST_PATH).
set(CMAKE_FIND_ROOT_PATH /usr/${NETKITE_MINGW_TRIPLE} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
