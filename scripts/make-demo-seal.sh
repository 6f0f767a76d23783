#!/usr/bin/env bash
# Creates a demo seal for the bundled SoftSeal provider when its store is
# empty, so a fresh build can list, show, sign and verify right away.
#
#   scripts/make-demo-seal.sh [BUILD_DIR]     (default: build)
#
# The store is $KXOES_SOFTSEAL_STORE, else BUILD_DIR/plugins/sealV4/softseal/seals.
# The seal's PIN is random and is written to BUILD_DIR/demo-seal-pin.txt
# (mode 0600); it never appears on a command line.
set -euo pipefail

build_dir="${1:-build}"
mkseal="$build_dir/kxoes-mkseal"
store="${KXOES_SOFTSEAL_STORE:-$build_dir/plugins/sealV4/softseal/seals}"
pin_file="$build_dir/demo-seal-pin.txt"

if [ ! -x "$mkseal" ]; then
  echo "make-demo-seal: $mkseal not found; build the project first" >&2
  exit 1
fi

# Any seal folder (a name not starting with ".") means the store is in use.
if [ -d "$store" ] && find "$store" -mindepth 1 -maxdepth 1 -type d ! -name '.*' | grep -q .; then
  echo "SoftSeal store $store already holds seals; nothing to do."
  exit 0
fi

( umask 077 && openssl rand -hex 12 > "$pin_file" )
chmod 600 "$pin_file"
"$mkseal" --store "$store" --id demo --name "SoftSeal Demo Seal" --pin-file "$pin_file"
echo "Demo seal 'demo' is in $store/demo"
echo "Its PIN (for Login's \"PassWord\") is in $pin_file"
