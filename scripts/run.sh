#!/usr/bin/env bash
# Installs what the server needs, builds it, makes sure the bundled provider
# has a seal to show, and starts the server in the foreground.
# Arguments go to the server, e.g.  scripts/run.sh -Port=9100
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
# Only what running needs: the server, the bundled provider and the tools.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target KxOESServer softseal kxoes kxoes-mkseal
./scripts/make-demo-seal.sh build
exec ./build/KxOESServer "$@"
