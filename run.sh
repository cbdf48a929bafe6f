#!/usr/bin/env bash
# One entry point for people and CI.
#   ./run.sh session   install, build, run a station session on the simulated phone
#   ./run.sh test      install, build, run every test: the gcc build, then the clang
#                      build with the sanitizers and the fuzz targets, whose every
#                      fuzz target then runs for a few seconds
#   ./run.sh fuzz [SECONDS]  build the fuzz targets and run each for SECONDS (default 60)
#   ./run.sh bench     release build in build-bench/, then one table of every performance figure
#   ./run.sh test-aarch64  the same suite built for 64-bit ARM with gcc and with clang,
#                          run under qemu
# Compiled objects (ccache) and the arm64 sysroot are kept in $VENDOR_CACHE_DIR
# (default ~/.cache/vendorstack), shared by every clone on the machine.
# VENDOR_WERROR=ON turns warnings into errors (CI sets it).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
jobs="$(nproc 2>/dev/null || echo 2)"
cache="${VENDOR_CACHE_DIR:-${XDG_CACHE_HOME:-${HOME:-/root}/.cache}/vendorstack}"

# Clones at other paths hit the same cache entries: paths inside the clone
# are hashed relative to it.
export CCACHE_DIR="${CCACHE_DIR:-$cache/ccache}" CCACHE_BASEDIR="$here" CCACHE_NOHASHDIR=true

# Prints how long each step took, for the README's figures.
timed() {  # timed <label> <command...>
  local label="$1" start=$SECONDS; shift
  "$@"
  echo "run.sh: $label: $((SECONDS - start)) s" >&2
}

build() {  # build <dir> [cmake options...]
  local dir="$1"; shift
  local launcher=()
  if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S "$here" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" \
    -DVENDOR_WERROR="${VENDOR_WERROR:-OFF}" "$@" >/dev/null
  timed "build ${dir##*/}" cmake --build "$dir" -j "$jobs"
}

suite() {  # suite <dir>
  timed "suite ${1##*/}" ctest --test-dir "$1" --output-on-failure -j "$jobs"
}

# The clang tree: AddressSanitizer and UndefinedBehaviorSanitizer on every
# test, and the fuzz targets built from the same objects.
clang_tree=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVENDOR_FUZZ=ON)

case "${1:-}" in
  session)
    "$here/scripts/install-deps.sh"
    build "$here/build"
    "$here/scripts/station-session.sh" "$here/build"
    ;;
  test)
    "$here/scripts/install-deps.sh"
    build "$here/build"
    suite "$here/build"
    # The phone's compiler is clang: the same suite once more with it,
    # sanitizers on, then each fuzz target briefly.
    build "$here/build-clang" "${clang_tree[@]}"
    suite "$here/build-clang"
    timed "fuzz" "$here/scripts/fuzz.sh" "$here/build-clang" 5
    ;;
  fuzz)
    "$here/scripts/install-deps.sh"
    build "$here/build-clang" "${clang_tree[@]}"
    "$here/scripts/fuzz.sh" "$here/build-clang" "${2:-60}"
    ;;
  bench)
    "$here/scripts/install-deps.sh"
    build "$here/build-bench" -DCMAKE_BUILD_TYPE=Release
    "$here/scripts/bench.sh" "$here/build-bench"
    ;;
  test-aarch64)
    "$here/scripts/install-deps.sh" aarch64
    sysroot="$cache/aarch64-sysroot"
    mkdir -p "$cache"
    # Clones that prepare it at the same time take turns.
    timed "arm64 sysroot" flock "$cache/aarch64-sysroot.lock" "$here/scripts/aarch64-sysroot.sh" "$sysroot"
    for compiler in gcc clang; do
      build "$here/build-aarch64-$compiler" -DCMAKE_TOOLCHAIN_FILE="$here/cmake/aarch64-$compiler.cmake" \
        -DVENDOR_AARCH64_SYSROOT="$sysroot"
      suite "$here/build-aarch64-$compiler"
    done
    ;;
  *)
    echo "usage: $0 session|test|fuzz [SECONDS]|bench|test-aarch64" >&2
    exit 2
    ;;
esac
