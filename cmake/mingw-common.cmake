# Cross-compiles for Windows with Debian's MinGW-w64 compilers (the posix
# thread model, for std::thread and std::mutex); included by the toolchain
# file of each target, which sets KX_MINGW_ARCH.  The third-party libraries
# built by scripts/build-windows.sh are looked for under KX_WINDOWS_PREFIX
# only, never among the build machine's own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${KX_MINGW_ARCH})

set(KX_MINGW_TRIPLE ${KX_MINGW_ARCH}-w64-mingw32)
set(CMAKE_C_COMPILER ${KX_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KX_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KX_MINGW_TRIPLE}-windres)

# Passed on to try_compile projects, which read this file again.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KX_WINDOWS_PREFIX)
set(CMAKE_FIND_ROOT_PATH /usr/${KX_MINGW_TRIPLE} ${KX_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config sees the cross prefix's .pc files and nothing of the build
# machine's.
set(ENV{PKG_CONFIG_LIBDIR} ${KX_WINDOWS_PREFIX}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# The C and C++ runtimes go into each executable and DLL: nothing to ship
# beside them, nothing wine has to find.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")

# Tests run under wine, in a wine prefix of the build's own and without
# wine's debugging chatter, started by the loader of the target's width:
# Debian's "wine" script takes the 32-bit loader for every program, which
# hands a 64-bit one on through start.exe, and signals then reach start.exe
# instead of the program.
if(KX_MINGW_ARCH STREQUAL "x86_64")
  find_program(KX_WINE NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
else()
  find_program(KX_WINE NAMES wine PATHS /usr/lib/wine NO_DEFAULT_PATH)
endif()
if(NOT KX_WINE)
  find_program(KX_WINE wine)
endif()
if(KX_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR env WINEPREFIX=${CMAKE_BINARY_DIR}/wine WINEDEBUG=-all
      ${KX_WINE})
endif()
