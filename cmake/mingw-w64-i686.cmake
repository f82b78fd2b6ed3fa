# 32-bit Windows: cmake --preset win32
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CHIRARIN_MINGW_TRIPLE i686-w64-mingw32)
set(CHIRARIN_WINE /usr/lib/wine/wine)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
