#!/usr/bin/env bash
# Installs the missing packages when run as root; otherwise prints the one line to run.
set -euo pipefail
cd "$(dirname "$0")/.."
missing=()
while read -r pkg; do
  [[ -z "$pkg" || "$pkg" == \#* ]] && continue
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done < tools/packages
[ "${#missing[@]}" -eq 0 ] && exit 0

# Packages of another architecture (wine32:i386) need that architecture known to dpkg first.
add_arch=""
for pkg in "${missing[@]}"; do
  arch=${pkg##*:}
  [ "$arch" = "$pkg" ] && continue
  if [ "$arch" != "$(dpkg --print-architecture)" ] && ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
    add_arch=$arch
  fi
done

if [ "$(id -u)" = 0 ]; then
  if [ -n "$add_arch" ]; then
    dpkg --add-architecture "$add_arch"
    unset VARSYNC_APT_UPDATED
  fi
  if [ -n "${VARSYNC_APT_UPDATED:-}" ] || apt-get update -qq; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
  fi
else
  line="sudo apt-get install -y ${missing[*]}"
  [ -z "$add_arch" ] || line="sudo dpkg --add-architecture $add_arch && sudo apt-get update && $line"
  echo "Missing packages. Run:  $line" >&2
  exit 1
fi
