#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang in BUILD_DIR (the clang
# tree of ./run.sh, or a new one) and runs each for SECONDS, one after the
# other. Exits non-zero when a target finds a fault; the input that shows it is kept in
# BUILD_DIR/fuzz-artifacts/ (fuzz/README.md says how to replay it).
#   scripts/fuzz.sh BUILD_DIR SECONDS [TARGET...]    TARGET: ir_stream, scenario, ...
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$1"
seconds="$2"
shift 2
jobs="$(nproc 2>/dev/null || echo 2)"

# A tree that ./run.sh configured (the clang tree) keeps its settings; a new
# one gets the fuzz targets without the tests.
if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVENDOR_FUZZ=ON -DVENDOR_TESTS=OFF >/dev/null
fi
cmake --build "$build" -j "$jobs" --target fuzz_targets

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for program in "$build"/bin/fuzz_*; do targets+=("${program##*/fuzz_}"); done
fi

# Targets that run deliverable code keep a phone's state in $TMPDIR; on a
# disk they spend their time waiting for it, so a memory file system is used
# when there is one.
scratch="$(mktemp -d -p /dev/shm vendor-fuzz.XXXXXX 2>/dev/null || true)"
if [ -z "$scratch" ]; then
  mkdir -p "$build/fuzz-tmp"
  scratch="$(mktemp -d -p "$build/fuzz-tmp")"
fi
trap 'rm -rf "$scratch"' EXIT

passed=0
failed=0
mkdir -p "$build/fuzz-artifacts"
for name in "${targets[@]}"; do
  program="$build/bin/fuzz_$name"
  # New inputs go to the build directory's corpus; the seeds in the tree are
  # only read.
  corpus="$build/fuzz-corpus/$name"
  seeds="$here/fuzz/corpus/$name"
  mkdir -p "$corpus"
  log="$build/fuzz-artifacts/$name.log"
  if TMPDIR="$scratch" "$program" -max_total_time="$seconds" -timeout=10 -close_fd_mask=3 \
      -artifact_prefix="$build/fuzz-artifacts/$name-" "$corpus" "$seeds" >"$log" 2>&1; then
    passed=$((passed + 1))
    echo "fuzz_$name: $(grep -o 'Done [0-9]* runs in [0-9]* second(s)' "$log" || echo done), no fault"
  else
    failed=$((failed + 1))
    echo "fuzz_$name: FAULT FOUND ($log):" >&2
    grep -E 'ERROR|SUMMARY|runtime error|in LLVMFuzzerTestOneInput|Test unit written' "$log" | head -n 20 >&2
    # The run silences the code's output; a replay of the kept input shows
    # it, and the invariant that broke.
    artifact="$(ls -t "$build/fuzz-artifacts/$name-"* 2>/dev/null | head -n 1 || true)"
    if [ -n "$artifact" ]; then
      echo "fuzz_$name: replay of $artifact:" >&2
      TMPDIR="$scratch" "$program" "$artifact" 2>&1 | grep -E 'invariant broken|ERROR|runtime error|SUMMARY' |
        head -n 10 >&2 || true
    fi
  fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
