#!/usr/bin/env bash
# Installs what the server needs, builds it, makes sure the bundled provider
# has a seal to show, and starts the server in the foreground.
# Arguments go to the server, e.g.  scripts/run.sh -Port=9100
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh
if [ -x scripts/make-demo-seal.sh ]; then
  ./scripts/make-demo-seal.sh build
fi
exec ./build/KxOESServer "$@"
