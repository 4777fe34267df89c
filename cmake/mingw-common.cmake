# Shared part of the MinGW-w64 toolchain files: KT_MINGW_TRIPLE names the target.
#
# The -posix variant of the compilers is used because it offers std::thread and std::mutex.
# Everything is linked statically so that each .exe runs on its own, without MinGW's DLLs
# beside it. Test programs run under Wine through CMAKE_CROSSCOMPILING_EMULATOR.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${KT_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KT_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KT_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KT_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Benchmarks need Google Benchmark built for Windows, which we do not do.
set(KT_BUILD_BENCHMARKS OFF CACHE BOOL "Build the Google Benchmark programs" FORCE)
