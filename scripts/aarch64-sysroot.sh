#!/usr/bin/env bash
# Unpacks Debian's arm64 packages that the aarch64 build and its tests need
# into a sysroot directory:
#   scripts/aarch64-sysroot.sh <dir>
# The host's own packages and apt configuration are left alone: the arm64
# package lists live in a private apt state under <dir>, and the packages are
# unpacked with dpkg-deb, never installed (libumockdev-dev:arm64 cannot be
# installed beside the amd64 one, and multiarch would upgrade host packages).
# A sysroot made from the same package list is reused as it is.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 <sysroot dir>" >&2; exit 2; }
mkdir -p "$1"
sysroot="$(cd "$1" && pwd)"

# What the build links and what the programs on the phone load. Only the
# libraries are listed, not every package Debian would pull in with them
# (python, fonts, printing): the check below proves the list complete.
packages=(
  # C and C++ runtime
  libc6 libgcc-s1 libstdc++6
  # glib, which umockdev is built on, and what it loads
  libglib2.0-0 libglib2.0-dev libffi8 libffi-dev libmount1 libmount-dev libblkid1 libblkid-dev
  libpcre2-8-0 libpcre2-dev libselinux1 libselinux1-dev libsepol-dev zlib1g zlib1g-dev
  # umockdev: the library of the drivers, and its preload library
  libumockdev0 libumockdev-dev umockdev libudev1 libpcap0.8 libdbus-1-3 libsystemd0
  libcap2 libgcrypt20 libgpg-error0 liblzma5 libzstd1 liblz4-1
  # libcrypto: the served phone's adb authentication
  libssl3 libssl-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev libbenchmark1debian
  # the phone's JVM
  openjdk-17-jre-headless
)
stamp="$sysroot/.packages"
wanted="$(printf '%s\n' "${packages[@]}" | sort)"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$wanted" ]; then
  exit 0
fi

work="$sysroot/.work"
rm -rf "$work" "$sysroot/usr" "$sysroot/etc" "$sysroot/lib" "$sysroot/bin" "$sysroot/sbin" "$stamp"
mkdir -p "$work/lists/partial" "$work/cache/archives/partial" "$work/debs"
trap 'rm -rf "$work"' EXIT
: >"$work/status"
# The host's package sources, read for arm64 into the private state only.
cat >"$work/apt.conf" <<EOF
APT::Architecture "arm64";
APT::Architectures { "arm64"; };
APT::Sandbox::User "root";
Dir::State::Lists "$work/lists";
Dir::State::status "$work/status";
Dir::Cache "$work/cache";
Dir::Cache::pkgcache "";
Dir::Cache::srcpkgcache "";
EOF
export APT_CONFIG="$work/apt.conf"
echo "aarch64 sysroot: fetching ${#packages[@]} arm64 packages into $sysroot" >&2
apt-get update -qq
(cd "$work/debs" && apt-get download -qq "${packages[@]}")

# Merged /usr, as on the host: /lib/ld-linux-aarch64.so.1 is then
# /usr/lib/ld-linux-aarch64.so.1, where the emulation's overlay adds it.
mkdir -p "$sysroot/usr/lib" "$sysroot/usr/bin" "$sysroot/usr/sbin"
ln -s usr/lib "$sysroot/lib"
ln -s usr/bin "$sysroot/bin"
ln -s usr/sbin "$sysroot/sbin"
for deb in "$work/debs"/*.deb; do
  dpkg-deb --fsys-tarfile "$deb" | tar -x --keep-directory-symlink -C "$sysroot"
done
# Absolute links (libfoo.so -> /lib/..., the JVM's conf -> /etc/...) point
# into the sysroot instead, so the linker and the JVM find their targets.
while IFS= read -r -d '' link; do
  target="$(readlink "$link")"
  ln -sfn "$(realpath -m --relative-to="$(dirname "$link")" "$sysroot$target")" "$link"
done < <(find "$sysroot/usr" "$sysroot/etc" -type l -lname '/*' -print0)

# Every library the build links or the phone loads finds what it needs.
libdir="$sysroot/usr/lib/aarch64-linux-gnu"
for home in "$sysroot"/usr/lib/jvm/*-arm64; do
  [ -L "$home" ] || jvm="$home"  # Debian adds a second name as a link
done
checked=("$libdir"/*.so.* "$jvm/bin/java" "$jvm"/lib/{libjli,libjava,libjimage,libzip,libnio,libnet}.so
         "$jvm/lib/server/libjvm.so")
missing=()
for file in "${checked[@]}"; do
  [ -f "$file" ] && [ ! -L "$file" ] || continue
  while read -r needed; do
    [ -e "$libdir/$needed" ] || [ -e "$jvm/lib/$needed" ] || [ -e "$jvm/lib/server/$needed" ] ||
      missing+=("${file#"$sysroot"/} needs $needed")
  done < <(readelf -d "$file" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
done
if [ ${#missing[@]} -gt 0 ]; then
  printf 'aarch64 sysroot incomplete: %s\n' "${missing[@]}" >&2
  exit 1
fi
echo "$wanted" >"$stamp"
