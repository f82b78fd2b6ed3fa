# Cross building for Windows with Debian's MinGW-w64, included by the two toolchain files beside
# it, which set CHIRARIN_MINGW_TRIPLE and CHIRARIN_WINE first. The posix thread model: GoogleTest
# needs std::mutex, which the win32 one lacks.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${CHIRARIN_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${CHIRARIN_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${CHIRARIN_MINGW_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${CHIRARIN_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The executables run here under Wine (see Wine.cmake).
set(CHIRARIN_WINE ${CHIRARIN_WINE} CACHE FILEPATH "The Wine loader for this target's executables")
