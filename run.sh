#!/usr/bin/env bash
# One entry point for people and CI.
#   ./run.sh session   install, build, run a station session on the simulated phone
#   ./run.sh test      install, build, run every test (plain gcc build, sanitizer build, clang build),
#                      then every fuzz target for a few seconds
#   ./run.sh fuzz [SECONDS]  build the fuzz targets and run each for SECONDS (default 60)
#   ./run.sh bench     release build in build-bench/, then one table of every performance figure
#   ./run.sh test-aarch64  the same suite built for 64-bit ARM with gcc and with clang,
#                          run under qemu (build-aarch64-sysroot/ keeps the arm64 packages)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
jobs="$(nproc 2>/dev/null || echo 2)"

build() {  # build <dir> [cmake options...]
  local dir="$1"; shift
  cmake -S "$here" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

case "${1:-}" in
  session)
    "$here/scripts/install-deps.sh"
    build "$here/build"
    "$here/scripts/station-session.sh" "$here/build"
    ;;
  test)
    "$here/scripts/install-deps.sh"
    build "$here/build"
    ctest --test-dir "$here/build" --output-on-failure -j "$jobs"
    build "$here/build-sanitize" -DVENDOR_SANITIZE=ON
    ctest --test-dir "$here/build-sanitize" --output-on-failure -j "$jobs"
    # The phone's compiler is clang: the same suite once more with it.
    build "$here/build-clang" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
    ctest --test-dir "$here/build-clang" --output-on-failure -j "$jobs"
    "$here/scripts/fuzz.sh" "$here/build-fuzz" 5
    ;;
  fuzz)
    "$here/scripts/install-deps.sh"
    "$here/scripts/fuzz.sh" "$here/build-fuzz" "${2:-60}"
    ;;
  bench)
    "$here/scripts/install-deps.sh"
    cmake -S "$here" -B "$here/build-bench" -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$here/build-bench" -j "$jobs"
    "$here/scripts/bench.sh" "$here/build-bench"
    ;;
  test-aarch64)
    "$here/scripts/install-deps.sh" aarch64
    "$here/scripts/aarch64-sysroot.sh" "$here/build-aarch64-sysroot"
    for compiler in gcc clang; do
      build "$here/build-aarch64-$compiler" -DCMAKE_TOOLCHAIN_FILE="$here/cmake/aarch64-$compiler.cmake"
      ctest --test-dir "$here/build-aarch64-$compiler" --output-on-failure -j "$jobs"
    done
    ;;
  *)
    echo "usage: $0 session|test|fuzz [SECONDS]|bench|test-aarch64" >&2
    exit 2
    ;;
esac
