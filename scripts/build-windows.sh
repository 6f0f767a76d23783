#!/usr/bin/env bash
# Cross-builds the Windows server with Debian's MinGW-w64 compilers, from
# the same sources as the Linux build: ARCH=i686 (the default) into
# build-windows/, ARCH=x86_64 into build-windows64/ ($BUILD_DIR overrides).
#
# 1. Installs both cross compilers and wine (wine32 and wine64: with both,
#    the wine server runs natively even for 32-bit programs) from Debian,
#    and lets the machine run 32-bit programs (scripts/enable-32bit.sh).
# 2. Builds the third-party libraries from Debian's source packages
#    (apt-get source, through a private list of deb-src entries) into
#    $BUILD_DIR/deps/prefix; a stamp per library makes a second run skip it.
#    Sources are fetched once into build-windows/sources for both builds.
#    log4cpp's, which this release's mirror does not serve, is the next
#    release's upstream tarball.  Header-only libraries (Boost, CLI11) are
#    used from the Linux packages through a folder holding only links.
# 3. Configures and builds the project with cmake/toolchain-$ARCH-w64-mingw32.cmake.
#
# Extra arguments go to the project's CMake configure step.  Each step
# prints how long it took.  Then scripts/test-windows.sh runs the tests
# under wine.
set -euo pipefail
cd "$(dirname "$0")/.."
SOURCE_DIR=$PWD
ARCH=${ARCH:-i686}
case $ARCH in
  i686) default_dir=build-windows ;;
  x86_64) default_dir=build-windows64 ;;
  *) echo "build-windows: ARCH is i686 or x86_64, not '$ARCH'" >&2; exit 2 ;;
esac
BUILD_DIR=$(realpath -m "${BUILD_DIR:-$default_dir}")
JOBS=${JOBS:-3}
TRIPLE=$ARCH-w64-mingw32
DEPS=$BUILD_DIR/deps
PREFIX=$DEPS/prefix
SOURCES=$(realpath -m "${SOURCES_DIR:-build-windows/sources}")
TOOLCHAIN=$SOURCE_DIR/cmake/toolchain-$ARCH-w64-mingw32.cmake
NEWER_SUITE=${NEWER_SUITE:-trixie}

step() {
  local name=$1
  shift
  local start=$SECONDS
  echo "== $name"
  "$@"
  echo "== $name: $((SECONDS - start)) s"
}

# ---- 1. Packages -------------------------------------------------------------

install_packages() {
  ./scripts/install-deps.sh
  local packages=(g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix mingw-w64-i686-dev
                  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev
                  wine wine32 wine64 dpkg-dev perl make)
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
      missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  # wine32 is an i386 package.
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo dpkg --add-architecture i386
  fi
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
}

# ---- 2. Third-party libraries --------------------------------------------------

# apt-get with a sources list of our own holding the deb-src twins of the
# machine's deb entries: the system's configuration is left as it is.
APT_DIR=$SOURCES/apt
private_apt() {
  apt-get -o Dir::Etc::SourceList="$APT_DIR/sources.list" -o Dir::Etc::SourceParts=- \
    -o Dir::State::Lists="$APT_DIR/lists" -o Dir::Cache="$APT_DIR/cache" \
    -o APT::Sandbox::User=root "$@"
}

prepare_source_lists() {
  mkdir -p "$APT_DIR/lists/partial" "$APT_DIR/cache/archives/partial"
  (
  flock 8
  [ -f "$APT_DIR/updated" ] && exit 0
  {
    # One-line entries: "deb URI suite components" -> "deb-src ...".
    if [ -f /etc/apt/sources.list ]; then
      sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' /etc/apt/sources.list
    fi
    # deb822 entries: every deb suite of each URI.
    for f in /etc/apt/sources.list.d/*.sources; do
      [ -f "$f" ] || continue
      awk '
        function flush() {
          if (types ~ /(^| )deb( |$)/ && uri != "")
            for (i = 1; i <= n; i++) print "deb-src [" signed "] " uri " " s[i] " " comps
          types = ""; uri = ""; n = 0; comps = ""; signed = ""
        }
        /^[[:space:]]*$/ { flush(); next }
        /^Types:/ { sub(/^Types:[[:space:]]*/, ""); types = $0 }
        /^URIs:/ { uri = $2 }
        /^Suites:/ { n = 0; for (i = 2; i <= NF; i++) s[++n] = $i }
        /^Components:/ { sub(/^Components:[[:space:]]*/, ""); comps = $0 }
        /^Signed-By:/ { signed = "signed-by=" $2 }
        END { flush() }' "$f"
    done
  } | sed 's/\[\] //' > "$APT_DIR/sources.list"
  private_apt update -qq
  touch "$APT_DIR/updated"
  ) 8>"$APT_DIR.lock"
}

# Unpacks Debian's source package $1 (patches applied) into $SOURCES and
# prints its folder.  Two builds may ask at once: the first unpacks, under
# a lock.
fetch_source() {
  local package=$1
  mkdir -p "$SOURCES/$package"
  (
    flock 9
    if ! ls -d "$SOURCES/$package"/*/ >/dev/null 2>&1; then
      # The newest version first; the release's own when a mirror lacks the
      # sources of the newest (some security mirrors serve binaries only).
      cd "$SOURCES/$package" &&
        { private_apt source -qq "$package" >/dev/null 2>&1 ||
          private_apt source -qq "$package/$(. /etc/os-release && echo "$VERSION_CODENAME")" >/dev/null 2>&1; }
    fi
  ) 9>"$SOURCES/$package.lock"
  if ! ls -d "$SOURCES/$package"/*/ >/dev/null 2>&1; then
    echo "build-windows: Debian's source package $package could not be fetched" \
      "(apt-get source $package)" >&2
    return 1
  fi
  ls -d "$SOURCES/$package"/*/ | head -n1
}

# The next release's upstream tarball of $1 (its .orig.tar.gz, checked by
# apt against that release's Sources index), unpacked into $SOURCES/$1;
# for a package whose source this release's mirror does not serve whole.
# Prints the unpacked folder.
fetch_newer_upstream() {
  local package=$1
  local dir=$SOURCES/$package-$NEWER_SUITE
  mkdir -p "$dir"
  (
    flock 9
    if ! ls -d "$dir"/*/ >/dev/null 2>&1; then
      local newer=$SOURCES/apt-$NEWER_SUITE
      mkdir -p "$newer/lists/partial" "$newer/cache/archives/partial"
      "$SOURCE_DIR/scripts/newer-sources.sh" "$NEWER_SUITE" > "$newer/sources.list"
      local apt=(apt-get -o Dir::Etc::SourceList="$newer/sources.list" -o Dir::Etc::SourceParts=-
                 -o Dir::State::Lists="$newer/lists" -o Dir::Cache="$newer/cache"
                 -o APT::Sandbox::User=root)
      "${apt[@]}" update -qq
      # The .dsc and the Debian diff may be missing from the mirror; the
      # upstream tarball is what we need, and apt verifies it before it
      # complains about the others.
      (cd "$dir" && "${apt[@]}" source --download-only -qq "$package" >/dev/null 2>&1 || true)
      local tarball
      tarball=$(ls "$dir"/*.orig.tar.* 2>/dev/null | head -n1)
      if [ -z "$tarball" ]; then
        echo "build-windows: no upstream tarball of $package in $NEWER_SUITE" >&2
        exit 1
      fi
      tar -xf "$tarball" -C "$dir"
    fi
  ) 9>"$dir.lock" || return 1
  ls -d "$dir"/*/ | head -n1
}

# Runs "build_<name>" unless its stamp says it was done.
library() {
  local name=$1
  if [ -f "$DEPS/stamps/$name" ]; then
    echo "== $name: cached"
    return 0
  fi
  step "$name" "build_$name"
  mkdir -p "$DEPS/stamps"
  touch "$DEPS/stamps/$name"
}

cmake_library() {
  local src=$1 name=$2
  shift 2
  cmake -S "$src" -B "$DEPS/work/$name" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
    -DKX_WINDOWS_PREFIX="$PREFIX" -DCMAKE_INSTALL_PREFIX="$PREFIX" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF "$@" >/dev/null
  cmake --build "$DEPS/work/$name" -j "$JOBS" >/dev/null
  cmake --install "$DEPS/work/$name" >/dev/null
}

build_zlib() {
  local src
  src=$(fetch_source zlib)
  # Debian's source drops the Windows makefiles; the library is its fifteen
  # C files.
  local work=$DEPS/work/zlib
  mkdir -p "$work" "$PREFIX/include" "$PREFIX/lib"
  (cd "$work" &&
    for f in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast \
             inflate inftrees trees uncompr zutil; do
      $TRIPLE-gcc-posix -O2 -c "$src/$f.c" -o "$f.o"
    done &&
    rm -f libz.a && $TRIPLE-ar rcs libz.a ./*.o)
  cp "$src/zlib.h" "$src/zconf.h" "$PREFIX/include/"
  cp "$work/libz.a" "$PREFIX/lib/"
}

build_libpng() {
  local src
  src=$(fetch_source libpng1.6)
  cmake_library "$src" libpng -DPNG_SHARED=OFF -DPNG_STATIC=ON \
    -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DZLIB_INCLUDE_DIR="$PREFIX/include" \
    -DZLIB_LIBRARY="$PREFIX/lib/libz.a"
}

# Debian builds expat with autotools; its CMake template defines XML_DTD
# without a value, which the patched sources compare with 1.
build_expat() {
  local src
  src=$(fetch_source expat)expat
  sed -i 's/^#cmakedefine XML_DTD$/#cmakedefine XML_DTD 1/' "$src/expat_config.h.cmake"
  cmake_library "$src" expat -DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_TOOLS=OFF \
    -DEXPAT_BUILD_EXAMPLES=OFF -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF \
    -DEXPAT_BUILD_FUZZERS=OFF
}

build_jsoncpp() {
  local src
  src=$(fetch_source libjsoncpp)
  cmake_library "$src" jsoncpp -DJSONCPP_WITH_TESTS=OFF \
    -DJSONCPP_WITH_POST_BUILD_UNITTEST=OFF -DBUILD_STATIC_LIBS=ON -DBUILD_OBJECT_LIBS=OFF \
    -DJSONCPP_WITH_EXAMPLE=OFF
}

autotools_library() {
  local src=$1 name=$2
  shift 2
  rm -rf "$DEPS/work/$name"
  mkdir -p "$DEPS/work/$name"
  (cd "$DEPS/work/$name" &&
    "$src/configure" --host=$TRIPLE CC=$TRIPLE-gcc-posix CXX=$TRIPLE-g++-posix \
      --prefix="$PREFIX" --disable-shared --enable-static "$@" >/dev/null &&
    make -j "$JOBS" >/dev/null && make install >/dev/null)
}

# This release's mirror serves log4cpp's .dsc but not its tarballs: the
# next release's upstream tarball is used.  Its MinGW configuration defines
# int64_t as a macro, which breaks <stdint.h>; MinGW has the real type.
build_log4cpp() {
  local src
  src=$(fetch_source log4cpp 2>/dev/null) || src=$(fetch_newer_upstream log4cpp)
  sed -i '/^#define int64_t __int64$/d' "$src/include/log4cpp/config-MinGW32.h"
  autotools_library "$src" log4cpp --disable-doxygen --disable-html-docs
}

# OpenSSL reduced to what the bundled provider and the fixtures use
# (digests, EC and SM2 keys, certificates, CMS, PKCS#8 with scrypt); no TLS
# programs, no engines or loadable modules; C only (its 32-bit assembly is
# written for ELF's position-independent code).
build_openssl() {
  local src
  src=$(fetch_source openssl)
  rm -rf "$DEPS/work/openssl"
  mkdir -p "$DEPS/work/openssl"
  (cd "$DEPS/work/openssl" &&
    "$src/Configure" "$([ "$ARCH" = x86_64 ] && echo mingw64 || echo mingw)" --cross-compile-prefix=$TRIPLE- --prefix="$PREFIX" \
      --libdir=lib no-shared no-tests no-module no-legacy no-engine no-dso \
      no-comp no-cmp no-ct no-ts no-srp no-ocsp no-async no-capieng \
      no-ssl3 no-dtls no-ui-console no-asm >/dev/null &&
    make -j "$JOBS" build_libs >/dev/null && make install_dev >/dev/null)
}

build_googletest() {
  cmake_library /usr/src/googletest googletest -Dgtest_force_shared_crt=ON -DBUILD_GMOCK=ON
}

# Header-only libraries of the build machine, seen through links: the
# cross compiler must never search /usr/include itself.
link_host_headers() {
  local dir=$DEPS/host-headers
  mkdir -p "$dir"
  ln -sfn /usr/include/boost "$dir/boost"
  ln -sfn /usr/include/CLI "$dir/CLI"
}

# Debian's package splits cpp-httplib into a header and a Linux library;
# its source holds the whole library as one header.
build_cpp_httplib() {
  local src
  src=$(fetch_source cpp-httplib)
  mkdir -p "$PREFIX/include" "$PREFIX/lib/pkgconfig"
  cp "$src/httplib.h" "$PREFIX/include/"
  cat > "$PREFIX/lib/pkgconfig/cpp-httplib.pc" <<EOF
Name: cpp-httplib
Description: header-only HTTP library
Version: $(basename "$src" | sed 's/^cpp-httplib-//; s/+.*//')
Cflags: -I$PREFIX/include
Libs: -lws2_32
EOF
}

build_libraries() {
  mkdir -p "$PREFIX"
  step "source lists" prepare_source_lists
  link_host_headers
  library zlib
  library libpng
  library expat
  library cpp_httplib
  library jsoncpp
  library openssl
  library googletest
  library log4cpp
}

# ---- 3. The project -------------------------------------------------------------

# The 64-bit server's 32-bit plug-in host is built with the i686 build's
# libraries (ARCH=i686 first); without them it is left out.
HOST32_PREFIX=${HOST32_PREFIX:-$SOURCE_DIR/build-windows/deps/prefix}

configure_project() {
  cmake -S "$SOURCE_DIR" -B "$BUILD_DIR" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
    -DKX_WINDOWS_PREFIX="$PREFIX" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" \
    -DBoost_INCLUDE_DIR="$DEPS/host-headers" -DCLI11_INCLUDE="$DEPS/host-headers" \
    -DCLI11_INCLUDE_DIR="$DEPS/host-headers" -DOPENSSL_USE_STATIC_LIBS=ON \
    -DKX_HOST32_PREFIX="$HOST32_PREFIX" -DKX_BUILD_BENCH=OFF "$@" >/dev/null
}

build_project() { cmake --build "$BUILD_DIR" -j "$JOBS"; }

# The first start of a wine prefix takes its time: done once here, not by
# tests starting side by side.
prepare_wine() {
  [ -f "$BUILD_DIR/wine/system.reg" ] && return 0
  WINEPREFIX="$BUILD_DIR/wine" WINEDEBUG=-all wineboot --init >/dev/null 2>&1
  WINEPREFIX="$BUILD_DIR/wine" wineserver --wait
}

# 32-bit programs run before wine32's packages are installed, whose
# scripts may start one.
step "32-bit programs" ./scripts/enable-32bit.sh
step packages install_packages
step libraries build_libraries
step configure configure_project "$@"
step build build_project
step "wine prefix" prepare_wine
