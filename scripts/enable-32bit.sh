#!/usr/bin/env bash
# Lets this x86_64 machine run 32-bit x86 programs (wine32, i686 test
# programs) where its kernel refuses them ("Exec format error").
#
# QEMU's user-mode emulator is registered with binfmt_misc for i386 ELF
# files, with the F flag: the kernel opens the emulator once, at
# registration, so it needs no interpreter path inside chroots or wine.
# The emulator must be QEMU 8.1 or newer (older ones ignore
# MAP_FIXED_NOREPLACE and wine then loops in mmap for most of a minute);
# Debian 12's is 7.2, so the statically linked qemu-i386 of the next
# release's qemu-user package is fetched through a private apt list (the
# machine's own apt configuration and packages are left as they are) and
# unpacked into $CACHE_DIR (default build-windows/i386-exec).
#
# Idempotent: a second run reuses the unpacked emulator and leaves a
# registration that points at it.  A reboot drops binfmt registrations:
# run it again.  Needs root (or sudo) for the mount and the registration.
set -euo pipefail
cd "$(dirname "$0")/.."
CACHE_DIR=$(realpath -m "${CACHE_DIR:-build-windows/i386-exec}")
NEWER_SUITE=${NEWER_SUITE:-trixie}
BINFMT=/proc/sys/fs/binfmt_misc
ENTRY=$BINFMT/kx-i386
EMULATOR=$CACHE_DIR/qemu/usr/bin/qemu-i386

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo

# 32-bit ELF executables and shared objects for i386 (e_machine 3).
MAGIC='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
MASK='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'

# apt-get on a sources list of our own holding the machine's Debian
# entries with the suite renamed.
newer_apt() {
  apt-get -o Dir::Etc::SourceList="$CACHE_DIR/apt/sources.list" -o Dir::Etc::SourceParts=- \
    -o Dir::State::Lists="$CACHE_DIR/apt/lists" -o Dir::Cache="$CACHE_DIR/apt/cache" \
    -o APT::Sandbox::User=root "$@"
}

fetch_emulator() {
  [ -x "$EMULATOR" ] && return 0
  mkdir -p "$CACHE_DIR/apt/lists/partial" "$CACHE_DIR/apt/cache/archives/partial"
  "$(dirname "$0")/newer-sources.sh" "$NEWER_SUITE" > "$CACHE_DIR/apt/sources.list"
  newer_apt update -qq
  (cd "$CACHE_DIR" && rm -f qemu-user_*.deb && newer_apt download -qq qemu-user)
  rm -rf "$CACHE_DIR/qemu"
  dpkg-deb -x "$CACHE_DIR"/qemu-user_*.deb "$CACHE_DIR/qemu"
  rm -f "$CACHE_DIR"/qemu-user_*.deb
  # Everything but the one emulator we register goes.
  find "$CACHE_DIR/qemu/usr/bin" -type f ! -name qemu-i386 -delete
  rm -rf "$CACHE_DIR/qemu/usr/share"
}

register() {
  if [ ! -e "$BINFMT/register" ]; then
    $SUDO mount -t binfmt_misc binfmt_misc "$BINFMT"
  fi
  if [ -e "$ENTRY" ]; then
    if grep -qx "interpreter $EMULATOR" "$ENTRY" && grep -qx enabled "$ENTRY"; then
      echo "enable-32bit: i386 programs already run through $EMULATOR"
      return 0
    fi
    echo -1 | $SUDO tee "$ENTRY" >/dev/null
  fi
  # Any other i386 registration (an older emulator's) would take the
  # files first.
  for other in "$BINFMT"/qemu-i386 "$BINFMT"/qemu-i486; do
    [ -e "$other" ] && echo 0 | $SUDO tee "$other" >/dev/null
  done
  printf ':kx-i386:M::%s:%s:%s:F\n' "$MAGIC" "$MASK" "$EMULATOR" | $SUDO tee "$BINFMT/register" >/dev/null
  echo "enable-32bit: registered $EMULATOR for i386 ELF programs ($ENTRY)"
}

fetch_emulator
register
