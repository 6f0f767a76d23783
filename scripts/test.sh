#!/usr/bin/env bash
# Installs what the project needs, builds it with warnings as errors and
# runs every test; then the Windows builds (32-bit and 64-bit, MinGW-w64)
# with their tests under wine (the 64-bit build's hosting tests only);
# then the Linux tests under AddressSanitizer and UndefinedBehaviorSanitizer,
# and a short bounded fuzz run of the request decoder.  Set WINDOWS=0 to
# skip the Windows builds, QUICK=1 to skip the sanitizer build and the fuzz
# run.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
# The 32-bit plug-in host's tests run i386 programs, which this kind of
# machine's kernel refuses without the emulator.
./scripts/enable-32bit.sh

JOBS=${JOBS:-$(nproc)}

echo "== build and test (build/)"
BUILD_DIR=build ./scripts/build.sh -DKX_WERROR=ON
(cd build && ctest --output-on-failure -j "$JOBS" --timeout 600)

if [ "${WINDOWS:-1}" = "1" ]; then
  echo "== Windows, 32-bit: build and every test under wine (build-windows/)"
  ARCH=i686 ./scripts/build-windows.sh -DKX_WERROR=ON
  ARCH=i686 ./scripts/test-windows.sh
  # The 64-bit build's own concern: the header reader and host choice for
  # 32-bit libraries, the channel its 32-bit host speaks, and a 32-bit DLL
  # answering through it.  ARCH=x86_64 ./scripts/test-windows.sh runs all
  # of its tests (about as long as the 32-bit run above).
  echo "== Windows, 64-bit: build, and its hosting tests under wine (build-windows64/)"
  ARCH=x86_64 ./scripts/build-windows.sh -DKX_WERROR=ON
  ARCH=x86_64 ./scripts/test-windows.sh -R '^(width_tests|hosting_tests)_shard|^e2e_py_test_host32$'
fi

if [ "${QUICK:-0}" = "1" ]; then
  exit 0
fi

echo "== sanitizer build and test (build-asan/)"
BUILD_DIR=build-asan BUILD_TYPE=Debug ./scripts/build.sh -DKX_WERROR=ON -DKX_SANITIZE=ON \
  -DKX_BUILD_BENCH=OFF
# The package test (label "package") needs the normal build only.
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j "$JOBS" --timeout 900 -LE package)

echo "== fuzz the request decoder and the HTTP request path (40 s each)"
cmake -S . -B build-fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DKX_BUILD_FUZZ=ON -DKX_BUILD_TESTS=OFF -DKX_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz -j "$JOBS" --target fuzz_decode_request fuzz_http_request
mkdir -p build-fuzz/corpus build-fuzz/corpus-http
./build-fuzz/fuzz/fuzz_decode_request -max_total_time=40 -max_len=65536 \
  -dict=fuzz/xmlrpc.dict build-fuzz/corpus fuzz/corpus
./build-fuzz/fuzz/fuzz_http_request -max_total_time=40 -max_len=65536 \
  -dict=fuzz/http.dict build-fuzz/corpus-http fuzz/corpus-http
echo "fuzz runs finished without a crash"
