# Cross-compiles for 64-bit Windows (scripts/build-windows.sh, ARCH=x86_64).
set(KX_MINGW_ARCH x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
