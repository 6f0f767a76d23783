#!/usr/bin/env bash
# Prints an apt sources list of the machine's Debian archive entries (deb
# and deb-src) with the release renamed to $1 (e.g. trixie): a list for a
# private apt (Dir::Etc::SourceList) that fetches single files of the
# newer release without touching the system's configuration.  Security
# and updates suites are left out: the release's own suite is enough for
# the files we take from it, whose checksums its index vouches for.
set -euo pipefail
suite=${1:?usage: newer-sources.sh SUITE}
{
  if [ -f /etc/apt/sources.list ]; then
    awk '$1 == "deb" && $0 !~ /security/ { print }' /etc/apt/sources.list |
      sed -E 's/^deb[[:space:]]+(\[[^]]*\][[:space:]]+)?([^[:space:]]+)[[:space:]]+[^[:space:]]+[[:space:]]+(.*)$/\1 \2 \3/'
  fi
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk '
      function flush() {
        if (types ~ /(^| )deb( |$)/ && uri ~ /debian\/?$/ && uri !~ /security/)
          print (signed != "" ? "[signed-by=" signed "] " : "") uri " " comps
        types = ""; uri = ""; comps = ""; signed = ""
      }
      /^[[:space:]]*$/ { flush(); next }
      /^Types:/ { sub(/^Types:[[:space:]]*/, ""); types = $0 }
      /^URIs:/ { uri = $2 }
      /^Components:/ { sub(/^Components:[[:space:]]*/, ""); comps = $0 }
      /^Signed-By:/ { signed = $2 }
      END { flush() }' "$f"
  done
} | sort -u | while read -r line; do
  # line: "[opts] URI components" or " URI components"
  opts=""
  if [[ $line == \[* ]]; then
    opts="${line%%]*}] "
    line=${line#*] }
  fi
  line=${line# }
  uri=${line%% *}
  comps=${line#* }
  echo "deb ${opts}${uri} ${suite} ${comps}"
  echo "deb-src ${opts}${uri} ${suite} ${comps}"
done
