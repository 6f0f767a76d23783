#!/usr/bin/env bash
# Runs the tests of a Windows cross build (scripts/build-windows.sh) under
# wine: ARCH=i686 (build-windows/, the 32-bit loader through the emulator)
# or ARCH=x86_64 (build-windows64/).  Extra arguments go to ctest (-R, -L,
# -E ...); `-L python` runs the Python end-to-end suites only, which start
# KxOESServer.exe through wine themselves.
#
# One wine server is kept running for the whole run: without it each test
# program starts a wine session of its own, and ctest then waits for wine's
# background processes to let go of the program's output.
set -euo pipefail
cd "$(dirname "$0")/.."
ARCH=${ARCH:-i686}
case $ARCH in
  i686) default_dir=build-windows ;;
  x86_64) default_dir=build-windows64 ;;
  *) echo "test-windows: ARCH is i686 or x86_64, not '$ARCH'" >&2; exit 2 ;;
esac
BUILD_DIR=$(realpath -m "${BUILD_DIR:-$default_dir}")
JOBS=${JOBS:-$(nproc)}

./scripts/enable-32bit.sh >/dev/null
export WINEPREFIX=$BUILD_DIR/wine WINEDEBUG=-all
wineserver -k 2>/dev/null || true
wineserver -p
trap 'wineserver -k 2>/dev/null || true' EXIT
# A first program starts wine's own services; the tests then start quickly.
wine cmd /c exit >/dev/null 2>&1 || true

cd "$BUILD_DIR"
ctest --output-on-failure -j "$JOBS" --timeout 900 "$@"
