# Cross-compiles for 32-bit Windows (scripts/build-windows.sh, ARCH=i686).
set(KX_MINGW_ARCH i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
