# Cross-compiles for 32-bit Windows, the handler's own platform, with Debian's MinGW-w64
# (package g++-mingw-w64-i686).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(KT_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
