# Cross-compiles the same sources for 64-bit Windows (package g++-mingw-w64-x86-64). Used to run
# the Windows suites under 64-bit Wine on machines that cannot start 32-bit programs.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KT_MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
