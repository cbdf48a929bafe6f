#!/usr/bin/env bash
# Every performance figure in one run, as one table: each measured command is
# held against its floor, the two run in turn in the same run for several
# rounds, and the medians are compared.
#   scripts/bench.sh BUILD_DIR            the figures (a release build: ./run.sh bench)
#   scripts/bench.sh BUILD_DIR --smoke    one short round of each on fast phones:
#                                         every row, figures meaningless
set -euo pipefail
build="$(cd "$1" && pwd)"
bin="$build/bin"
smoke=0
[ "${2:-}" = --smoke ] && smoke=1

# rounds: of the tools' runs; pairs: of short commands, each round one run of
# the floor and one of the command, so that a load that comes and goes
# weighs on both alike; reps: Google Benchmark repetitions, interleaved.
if [ "$smoke" = 1 ]; then
  rounds=1; pairs=1; reps=2; min_time=0.01; fast=--fast
else
  rounds=5; pairs=101; reps=5; min_time=0.5; fast=""
fi

work="$(mktemp -d)"
served="$work/served"       # tools run here, at real time unless --smoke
series="$work/series"       # the long measure series, pauses 100 times shorter
plain="$work/plain"         # never served
cleanup() {
  "$bin/phonesim" --state "$served" stop >/dev/null 2>&1 || true
  "$bin/phonesim" --state "$series" stop >/dev/null 2>&1 || true
  "$bin/phonesim" --state "$work/flashed" stop >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

phonesim() { "$bin/phonesim" "$@"; }
# bench_rounds' line: floor s, measured s, floor KiB, measured KiB.
pair() { "$bin/bench_rounds" "$@"; }
on_phone() { local state="$1"; shift; phonesim --state "$state" -- bench_rounds "$@"; }
# Seconds of pauses (phone time) the trace shows since it was cleared.
pauses() { phonesim --state "$1" trace | awk '$3 == "pause" { s += $5 } END { printf "%.6f", s }'; }
calc() { awk "BEGIN { printf \"$1\", $2 }"; }

rows=()
# row FIGURE FLOOR MEASURED RATIO GOAL COMMAND
row() {
  rows+=("| $1 | $2 | $3 | $4 | $5 | \`$6\` |")
}

phonesim --state "$served" $fast serve --serial BENCH0001 >/dev/null
phonesim --state "$series" --fast serve --serial BENCH0002 >/dev/null
phonesim --state "$plain" setprop persist.vendor.bench 1

# calibrix: a run's wall time against a sleep as long as the pauses it must make.
for run in "measure -t p -c 5" "calibration -t p -m 0cm"; do
  phonesim --state "$served" trace -c
  # shellcheck disable=SC2086
  phonesim --state "$served" -- calibrix -w $run >/dev/null
  # Phone time: on a --fast phone the sleep is sped up like the tool's pauses.
  prescribed=$(pauses "$served")
  # shellcheck disable=SC2086
  read -r f m _ mk < <(on_phone "$served" "$rounds" -- sleep "$prescribed" -- calibrix -w $run)
  row "calibrix $run: wall time ÷ prescribed pauses" "\`sleep $prescribed\` $(calc "%.3f s" "$f")" \
      "$(calc "%.3f s" "$m")" "$(calc "%.3f" "$m / $f")" "—" "phonesim -- calibrix -w $run"
  [ "${calibrix_rss:-0}" -gt "$mk" ] || calibrix_rss=$mk
done

# The cost of one more sample in a long measure series, against its pauses.
phonesim --state "$series" trace -c
phonesim --state "$series" -- calibrix -w measure -t p -c 10 >/dev/null
short_pauses=$(pauses "$series")
phonesim --state "$series" trace -c
phonesim --state "$series" -- calibrix -w measure -t p -c 210 >/dev/null
per_sample_pause=$(calc "%.9f" "($(pauses "$series") - $short_pauses) / 200 / 100")
read -r f m _ _ < <(on_phone "$series" "$rounds" -- calibrix -w measure -t p -c 10 -- calibrix -w measure -t p -c 210)
per_sample=$(calc "%.9f" "($m - $f) / 200")
row "measure series (--fast): time per sample ÷ its pauses" "pauses $(calc "%.3f ms" "$per_sample_pause * 1000")" \
    "$(calc "%.3f ms" "$per_sample * 1000")" "$(calc "%.3f" "$per_sample / $per_sample_pause")" "—" \
    "phonesim --fast -- calibrix -w measure -t p -c 210 (-c 10 taken off)"

# stationkit per run against /bin/true, both on the phone.
read -r f m tk sk < <(on_phone "$served" "$pairs" -- /bin/true -- stationkit getphonesn)
row "stationkit per run ÷ \`/bin/true\` (on the phone)" "$(calc "%.2f ms" "$f * 1000")" "$(calc "%.2f ms" "$m * 1000")" \
    "$(calc "%.2f" "$m / $f")" "—" "phonesim -- stationkit getphonesn"
stationkit_rss=$sk
true_rss=$tk

# The IR host tool with a two-second pattern at 56 kHz.
phonesim --state "$served" -- cp "$build/lib/consumerir.zq4410.so" /vendor/lib64/hw/
phonesim --state "$served" setprop ro.hardware.consumerir zq4410
# The pattern goes where the phone has it: its own /data (the host's /tmp is not the phone's).
awk 'BEGIN { for (t = 0; t < 2000000; t += 2250) printf "560 1690\n" }' > "$served/data/local/tmp/pattern.txt"
read -r _ _ _ ik < <(on_phone "$served" 1 -- /bin/true -- consumerir_send -f /data/local/tmp/pattern.txt 56000)

# Peak resident memory of each tool, less what /bin/true takes on the phone.
for tool in "calibrix $calibrix_rss" "stationkit $stationkit_rss" "consumerir_send $ik"; do
  read -r name kib <<<"$tool"
  row "$name peak memory, the sandbox's share taken off" "\`/bin/true\` $(calc "%.2f MiB" "$true_rss / 1024")" \
      "$(calc "%.2f MiB" "$kib / 1024") − $(calc "%.2f" "$true_rss / 1024") = $(calc "%.2f MiB" "($kib - $true_rss) / 1024")" \
      "$(calc "%.2f" "$kib / $true_rss")" "—" \
      "bench_rounds on the phone (rusage of the child)"
done

# Google Benchmark medians in microseconds: median NAME < console output.
median() {
  awk -v name="$1" '$1 == name "_median" || index($1, name "/") == 1 && $1 ~ /_median$/ {
    scale = $3 == "ns" ? 0.001 : $3 == "ms" ? 1000 : $3 == "s" ? 1000000 : 1
    print $2 * scale
  }'
}
gbench() {
  "$@" --benchmark_repetitions="$reps" --benchmark_enable_random_interleaving=true \
       --benchmark_report_aggregates_only=true --benchmark_min_time="$min_time" --benchmark_color=false 2>/dev/null
}
ir=$(gbench "$bin/consumerir_benchmark")
copy=$(median CopyPattern <<<"$ir")
for solution in 0 1; do
  t=$(median "BuildRecord/solution:$solution" <<<"$ir")
  row "IR conversion, 2 s pattern at 56 kHz, solution $solution" "copy of the pattern $(calc "%.2f µs" "$copy")" \
      "$(calc "%.1f µs" "$t")" "$(calc "%.1f" "$t / $copy")" "—" "consumerir_benchmark"
done

mkdir "$work/pass"
pass=$(gbench "$bin/libsealkeep_pass_benchmark" "$work/pass")
for size in 4096 1048576; do
  floor=$(median "Floor/$size/real_time" <<<"$pass")
  t=$(median "Pass/$size/real_time" <<<"$pass")
  label=$([ "$size" = 4096 ] && echo "4 KiB" || echo "1 MiB")
  row "encryption pass, $label file" "read + write + fsync + rename $(calc "%.0f µs" "$floor")" \
      "$(calc "%.0f µs" "$t")" "$(calc "%.2f" "$t / $floor")" "≤ 2" "libsealkeep_pass_benchmark DIR"
done

# phonesim's commands against starting /bin/true on the host; on a served
# phone against the same verb on a phone nobody serves.
phonesim --state "$served" trace -c
phonesim --state "$served" logcat -c
verbs=("getprop persist.vendor.bench" "setprop persist.vendor.bench 2" "nvram words 18" "logcat -d" "trace"
       "state irtx.solution")
ms() { calc "%.2f ms" "$1 * 1000"; }
for verb in "${verbs[@]}"; do
  goal="≤ 1.5"
  [ "${verb%% *}" = setprop ] && goal="≤ 2"
  # shellcheck disable=SC2086
  read -r f m _ _ < <(pair "$pairs" -- /bin/true -- "$bin/phonesim" --state "$plain" $verb)
  row "phonesim $verb (unserved) ÷ \`/bin/true\`" "$(ms "$f")" "$(ms "$m")" "$(calc "%.2f" "$m / $f")" "$goal" \
      "phonesim $verb"
done
for verb in "${verbs[@]}"; do
  # shellcheck disable=SC2086
  read -r f m _ _ < <(pair "$pairs" -- "$bin/phonesim" --state "$plain" $verb -- "$bin/phonesim" --state "$served" $verb)
  row "phonesim $verb (served) ÷ the same unserved" "$(ms "$f")" "$(ms "$m")" "$(calc "%.2f" "$m / $f")" "≤ 1.5" \
      "phonesim $verb"
done
read -r f m _ _ < <(pair "$pairs" -- /bin/true -- "$bin/phonesim" --state "$served" -- true)
row "phonesim -- true (served) ÷ \`/bin/true\`" "$(ms "$f")" "$(ms "$m")" "$(calc "%.2f" "$m / $f")" "≤ 2.5" \
    "phonesim -- true"
read -r f m _ _ < <(pair "$pairs" -- /bin/true -- "$bin/phonesim" --help)
row "phonesim --help ÷ \`/bin/true\`" "$(ms "$f")" "$(ms "$m")" "$(calc "%.2f" "$m / $f")" "≤ 1.5" "phonesim --help"

# A command on a phone nobody serves against bubblewrap's own start of
# /bin/true with the mounts phonesim gives the phone's sandbox: a stand-in
# bwrap first on PATH records them once; the device emulation's folder (gone
# with that run) is replaced by an empty one of its shape, its terminals by
# /dev/null, and the phone's preloads and the `--` before the command are
# left out.
real_bwrap="$(command -v bwrap)"
mkdir -p "$work/stand-in"
printf '#!/bin/sh\nprintf "%%s\\0" "$@" > "$BENCH_BWRAP_ARGS"\nexec "%s" "$@"\n' "$real_bwrap" > "$work/stand-in/bwrap"
chmod +x "$work/stand-in/bwrap"
BENCH_BWRAP_ARGS="$work/bwrap.args" PATH="$work/stand-in:$PATH" "$bin/phonesim" --state "$plain" -- /bin/true
mapfile -d '' recorded < "$work/bwrap.args"
bare=()
for ((k = 0; k < ${#recorded[@]}; ++k)); do
  arg="${recorded[k]}"
  if [ "$arg" = --setenv ] && [ "${recorded[k + 1]}" = LD_PRELOAD ]; then k=$((k + 2)); continue; fi
  [ "$arg" = -- ] && continue
  [[ "$arg" == /dev/shm/umockdev.* ]] && arg="$(sed "s|^/dev/shm/umockdev\.[^/]*|$work/devices|" <<<"$arg")"
  # The emulation's pseudo-terminals went with it (a pty of that number now
  # may be another program's, or go any time): another character device in
  # their place.
  if [ "$arg" = --dev-bind ] && [[ "${recorded[k + 1]}" == /dev/pts/* ]]; then
    bare+=(--dev-bind /dev/null "${recorded[k + 2]}")
    k=$((k + 2))
    continue
  fi
  bare+=("$arg")
done
mkdir -p "$work/devices/dev/block"
: > "$work/devices/dev/block/mmcblk0"
read -r f m _ _ < <(pair "$pairs" -- /bin/true -- bwrap "${bare[@]}")
row "bubblewrap start of \`/bin/true\`, the phone's mounts ÷ \`/bin/true\`" "$(ms "$f")" "$(ms "$m")" \
    "$(calc "%.2f" "$m / $f")" "—" "bwrap (phonesim's mounts) /bin/true"
read -r f m _ _ < <(pair $((pairs / 5 + 1)) -- bwrap "${bare[@]}" -- "$bin/phonesim" --state "$plain" -- true)
row "phonesim -- true (unserved) ÷ bubblewrap start of \`/bin/true\`" "$(ms "$f")" "$(ms "$m")" \
    "$(calc "%.2f" "$m / $f")" "≤ 2" "phonesim -- true"

# The debug bridge through a real adb server on loopback, each time a new
# adb client process: against a device endpoint that answers at once doing
# no work; a 1 MiB push as a rate. The recorder: a measure series of 1000
# samples (--fast) with it preloaded against the same without it.
if command -v adb >/dev/null; then
  adb_runs=$(gbench "$bin/sim_adb_benchmark" --benchmark_filter='^(MinimalDevice|ServedPhone|Push1MiB)/')
  f=$(median MinimalDevice <<<"$adb_runs") m=$(median ServedPhone <<<"$adb_runs")
  row "adb shell true, a served phone ÷ a do-nothing device endpoint" "$(calc "%.2f ms" "$f / 1000")" \
      "$(calc "%.2f ms" "$m / 1000")" "$(calc "%.2f" "$m / $f")" "—" "adb -s ADDR shell true (sim_adb_benchmark)"
  p=$(median Push1MiB <<<"$adb_runs")
  row "adb push of 1 MiB to /data/local/tmp, a served phone ÷ adb shell true" "$(calc "%.2f ms" "$m / 1000")" \
      "$(calc "%.2f ms" "$p / 1000") = $(calc "%.0f MB/s" "1.048576 / ($p / 1000000)")" "$(calc "%.2f" "$p / $m")" \
      "—" "adb -s ADDR push 1MiB.bin /data/local/tmp (sim_adb_benchmark)"
fi
recorder=$(gbench "$bin/phonecapture_benchmark")
f=$(median SeriesWithoutRecorder <<<"$recorder") m=$(median SeriesWithRecorder <<<"$recorder")
row "recorder on a 1000-sample measure series (--fast) ÷ the same without it" "$(calc "%.1f ms" "$f / 1000")" \
    "$(calc "%.1f ms" "$m / 1000")" "$(calc "%.3f" "$m / $f")" "—" "phonecapture_benchmark"

# fastboot flash of a 64 MiB image on loopback, against a copy of the image
# on the same disk; the figure is the flash's rate.
if command -v fastboot >/dev/null; then
  printf 'bootloader.unlocked=yes\n' > "$work/unlocked.profile"
  fastboot_port=$(phonesim --state "$work/flashed" serve --bootloader --fastboot 0 --profile "$work/unlocked.profile" |
                  sed -n 's/.*fastboot on 127.0.0.1:\([0-9]*\).*/\1/p')
  head -c $((64 * 1024 * 1024)) /dev/urandom > "$work/system.img"
  flash_rounds=$([ "$smoke" = 1 ] && echo 1 || echo 5)
  # The client's progress goes to standard error: thrown away as the rest's output is.
  read -r f m _ _ < <(pair "$flash_rounds" -- cp "$work/system.img" "$work/copy.img" -- \
                      sh -c 'exec "$0" "$@" 2>/dev/null' fastboot -s "tcp:127.0.0.1:$fastboot_port" flash system \
                      "$work/system.img")
  row "fastboot flash, 64 MiB image on loopback" "cp of the image $(calc "%.3f s" "$f")" \
      "$(calc "%.3f s" "$m") = $(calc "%.0f MB/s" "67.108864 / $m")" "$(calc "%.2f" "$m / $f")" "≥ 100 MB/s" \
      "fastboot -s tcp:127.0.0.1:PORT flash system 64MiB.img"
fi

echo "| figure | floor | measured | ratio | goal | command |"
echo "|---|---|---|---|---|---|"
printf '%s\n' "${rows[@]}"
