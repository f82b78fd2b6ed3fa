# 64-bit Windows: cmake --preset win64
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CHIRARIN_MINGW_TRIPLE x86_64-w64-mingw32)
set(CHIRARIN_WINE /usr/lib/wine/wine64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
