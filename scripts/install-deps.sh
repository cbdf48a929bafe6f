#!/usr/bin/env bash
# Installs what building and testing need on a Debian machine (run as root,
# or with sudo available). Safe to run again.
#   scripts/install-deps.sh           the native builds
#   scripts/install-deps.sh aarch64   also the aarch64 cross-builds and their emulation
set -euo pipefail
packages=(
  cmake g++ clang make pkg-config ccache
  libgtest-dev libgmock-dev libbenchmark-dev
  libumockdev-dev umockdev libglib2.0-dev
  bubblewrap
  adb fastboot libssl-dev
  default-jdk-headless
  binutils
  blueprint-tools
  locales
  clang libclang-rt-dev
  chromium  # loads phonesim's trace pages in a test
)
# The arm64 libraries themselves go into a sysroot (scripts/aarch64-sysroot.sh).
[ "${1:-}" != aarch64 ] || packages+=(g++-aarch64-linux-gnu clang qemu-user-static)
# Tests also run one case under a comma-decimal locale.
comma_locale() { locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; }
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
if [ ${#missing[@]} -gt 0 ]; then
  "${sudo_cmd[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
comma_locale || "${sudo_cmd[@]}" localedef -i de_DE -c -f UTF-8 de_DE.UTF-8
