# Cross build for 64-bit Windows with MinGW-w64 (Debian: g++-mingw-w64-x86-64-posix).
# The "-posix" compilers use the POSIX thread model (std::thread, std::mutex through
# winpthreads); the "-win32" ones have no std::thread in this GCC, so they are not accepted.
# Every program is linked statically: the .exe files need no MinGW DLLs next to them.
# Test programs run under Wine through scripts/wine-run (a private prefix in the build folder).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZELTA_MINGW_TRIPLE x86_64-w64-mingw32)
find_program(ZELTA_MINGW_CXX ${ZELTA_MINGW_TRIPLE}-g++-posix)
find_program(ZELTA_MINGW_CC ${ZELTA_MINGW_TRIPLE}-gcc-posix)
if(NOT ZELTA_MINGW_CXX OR NOT ZELTA_MINGW_CC)
    message(FATAL_ERROR "${ZELTA_MINGW_TRIPLE}-g++-posix not found: "
        "install g++-mingw-w64-x86-64-posix (scripts/install-deps --windows)")
endif()
set(CMAKE_CXX_COMPILER ${ZELTA_MINGW_CXX})
# GoogleTest's project also enables C.
set(CMAKE_C_COMPILER ${ZELTA_MINGW_CC})
set(CMAKE_RC_COMPILER ${ZELTA_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ZELTA_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# ctest and gtest_discover_tests start the .exe files through this.
get_filename_component(ZELTA_TOOLCHAIN_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)
set(CMAKE_CROSSCOMPILING_EMULATOR
    ${ZELTA_TOOLCHAIN_SOURCE_DIR}/scripts/wine-run --prefix ${CMAKE_BINARY_DIR}/wineprefix)
# List the tests when ctest runs (under Wine), not after each link: the build needs no Wine.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
# The preset builds with -O2: GCC 12 at -O3 warns falsely (-Warray-bounds in std::vector
# copies of short initializer lists), on Linux as much as here.

# The engine's libraries built for Windows by scripts/windows-deps (preset windows): their
# CMake package files are found under this root; pkg-config reads their .pc files through
# PKG_CONFIG_LIBDIR, which the preset sets.
if(ZELTA_WINDOWS_DEPS)
    list(APPEND CMAKE_FIND_ROOT_PATH ${ZELTA_WINDOWS_DEPS})
endif()
