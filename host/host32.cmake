# The 32-bit plug-in host of a 64-bit server (host/CMakeLists.txt), built
# as a project of its own for the 32-bit target and written beside the
# server (plugins/host_choice.h names it), with the 32-bit fixture library
# in fixtures/fixture_width32/ when tests are built.
#
#   Linux:   -m32 with the machine's compilers (g++-multilib) and the i386
#            jsoncpp (libjsoncpp-dev:i386), cmake/toolchain-i386-linux.cmake.
#   Windows: the i686 MinGW toolchain and the i686 third-party prefix of
#            scripts/build-windows.sh, given as KX_HOST32_PREFIX.
# Without them the server is built alone and says so here; it then refuses
# 32-bit libraries with a clear line in its log.
#
# Sets KX_HOST32_PATH (the host), KX_FIXTURE_WIDTH32_PATH (the fixture)
# and, on Linux, KX_WIRE_GOLDEN_TESTS32 (the wire's golden test at 32 bits)
# when the host is built.

option(KX_HOST32 "Build the 32-bit plug-in host beside a 64-bit server" ON)
if(NOT KX_HOST32 OR NOT CMAKE_SIZEOF_VOID_P EQUAL 8)
  return()
endif()

set(kx_host32_args)
if(WIN32)
  set(KX_HOST32_PREFIX "" CACHE PATH
      "Third-party prefix of an i686 Windows build, for the 32-bit plug-in host")
  if(NOT EXISTS "${KX_HOST32_PREFIX}/lib/pkgconfig/jsoncpp.pc")
    message(STATUS "No 32-bit plug-in host: KX_HOST32_PREFIX holds no i686 jsoncpp")
    return()
  endif()
  set(kx_host32_name KxOESHost32)
  set(kx_host32_toolchain ${CMAKE_SOURCE_DIR}/cmake/toolchain-i686-w64-mingw32.cmake)
  list(APPEND kx_host32_args -DKX_WINDOWS_PREFIX=${KX_HOST32_PREFIX})
  set(kx_fixture32_file libfixture_width32.dll)
else()
  include(CheckCXXSourceCompiles)
  set(CMAKE_REQUIRED_FLAGS -m32)
  set(CMAKE_REQUIRED_LINK_OPTIONS -m32)
  check_cxx_source_compiles("#include <string>\nint main() { return std::string().size(); }"
                            KX_HAVE_M32)
  unset(CMAKE_REQUIRED_FLAGS)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
  if(NOT KX_HAVE_M32 OR NOT EXISTS /usr/lib/i386-linux-gnu/pkgconfig/jsoncpp.pc)
    message(STATUS "No 32-bit plug-in host: needs g++-multilib and libjsoncpp-dev:i386")
    return()
  endif()
  set(kx_host32_name kxoes-host32)
  set(kx_host32_toolchain ${CMAKE_SOURCE_DIR}/cmake/toolchain-i386-linux.cmake)
  set(kx_fixture32_file libfixture_width32.so)
  if(KX_BUILD_TESTS AND EXISTS /usr/src/googletest/CMakeLists.txt)
    list(APPEND kx_host32_args -DKX_HOST32_TESTS=ON)
    set(KX_WIRE_GOLDEN_TESTS32 ${CMAKE_BINARY_DIR}/host32/wire_golden_tests32)
  endif()
endif()

set(kx_fixture32_dir "")
if(KX_BUILD_TESTS)
  set(kx_fixture32_dir ${CMAKE_BINARY_DIR}/fixtures/fixture_width32)
  set(KX_FIXTURE_WIDTH32_PATH ${kx_fixture32_dir}/${kx_fixture32_file})
endif()
set(KX_HOST32_PATH ${CMAKE_BINARY_DIR}/${kx_host32_name}${CMAKE_EXECUTABLE_SUFFIX})

include(ExternalProject)
ExternalProject_Add(kx_host32
  SOURCE_DIR ${CMAKE_SOURCE_DIR}/host
  BINARY_DIR ${CMAKE_BINARY_DIR}/host32
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${kx_host32_toolchain}
             -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
             -DKX_WERROR=${KX_WERROR}
             -DKX_SOURCE_ROOT=${CMAKE_SOURCE_DIR}
             -DKX_HOST32_NAME=${kx_host32_name}
             -DKX_HOST32_OUTPUT=${CMAKE_BINARY_DIR}
             -DKX_FIXTURE_OUTPUT=${kx_fixture32_dir}
             ${kx_host32_args}
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${KX_HOST32_PATH} ${KX_FIXTURE_WIDTH32_PATH} ${KX_WIRE_GOLDEN_TESTS32})
# Built with the server, which needs it beside itself.
add_dependencies(KxOESServer kx_host32)
