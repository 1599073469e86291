# Cross build for 64-bit Windows with Debian's mingw-w64 (the posix thread model,
# for std::thread), its tests run under wine:
#   cmake -S . -B build/win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DKORVALT_SHELL=OFF
#   cmake --build build/win -j4 && ctest --test-dir build/win
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KORVALT_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KORVALT_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KORVALT_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${KORVALT_MINGW}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${KORVALT_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# One self-contained .exe per program: no runtime DLLs to find beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# Every program the build runs (the tests) runs under wine, in a prefix of the build's own.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
