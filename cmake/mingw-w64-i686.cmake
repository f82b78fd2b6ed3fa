# 32-bit Windows: cmake --preset win32
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CHIRARIN_MINGW_TRIPLE i686-w64-mingw32)
set(CHIRARIN_WINE /usr/lib/wine/wine)
# Every 32-bit program may use the whole 4 GiB that 64-bit Windows gives it (3 GiB with the boot
# option on 32-bit Windows), not 2 GiB: a 16384 x 16384 surface alone takes 1 GiB in one piece.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,--large-address-aware")
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
