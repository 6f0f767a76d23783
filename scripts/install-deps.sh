#!/usr/bin/env bash
# Installs the Debian packages the project builds and tests with.
# Idempotent: quiet and quick when everything is already present.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config
  liblog4cpp5-dev libjsoncpp-dev libcpp-httplib-dev libexpat1-dev libboost-dev
  libssl-dev openssl libcli11-dev libpng-dev
  libgtest-dev libgmock-dev libbenchmark-dev libxmlrpc-c++8-dev
  clang libclang-rt-14-dev python3
  curl librpc-xml-perl help2man dpkg-dev
  # The 32-bit plug-in host and fixture of the 64-bit build (host/host32.cmake).
  g++-multilib libjsoncpp-dev:i386
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
# The i386 packages install beside the machine's own (multiarch).
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
