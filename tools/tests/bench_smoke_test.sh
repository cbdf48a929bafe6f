#!/usr/bin/env bash
# scripts/bench.sh in its smoke mode prints every figure of the table, each
# with a ratio; the timings themselves are not judged.
set -euo pipefail
bench="$1"
build="$2"
fail() { echo "FAIL: $*" >&2; exit 1; }
table="$("$bench" "$build" --smoke)" || fail "bench.sh failed"
echo "$table"
expected=(
  "calibrix measure -t p -c 5: wall time ÷ prescribed pauses"
  "calibrix calibration -t p -m 0cm: wall time ÷ prescribed pauses"
  "measure series (--fast): time per sample ÷ its pauses"
  "stationkit per run ÷ \`/bin/true\` (on the phone)"
  "calibrix peak memory, the sandbox's share taken off"
  "stationkit peak memory, the sandbox's share taken off"
  "consumerir_send peak memory, the sandbox's share taken off"
  "IR conversion, 2 s pattern at 56 kHz, solution 0"
  "IR conversion, 2 s pattern at 56 kHz, solution 1"
  "encryption pass, 4 KiB file"
  "encryption pass, 1 MiB file"
  "phonesim --help ÷ \`/bin/true\`"
)
for verb in "getprop persist.vendor.bench" "setprop persist.vendor.bench 2" "nvram words 18" "logcat -d" "trace" \
            "state irtx.solution"; do
  expected+=("phonesim $verb (unserved) ÷ \`/bin/true\`" "phonesim $verb (served) ÷ the same unserved")
done
expected+=(
  "phonesim -- true (served) ÷ \`/bin/true\`"
  "bubblewrap start of \`/bin/true\`, the phone's mounts ÷ \`/bin/true\`"
  "phonesim -- true (unserved) ÷ bubblewrap start of \`/bin/true\`"
  "recorder on a 1000-sample measure series (--fast) ÷ the same without it"
)
# The debug bridge's rows, where the adb client is installed.
command -v adb >/dev/null && expected+=("adb shell true, a served phone ÷ a do-nothing device endpoint"
                                        "adb push of 1 MiB to /data/local/tmp, a served phone ÷ adb shell true")
# The bootloader's row, where the fastboot client is installed.
command -v fastboot >/dev/null && expected+=("fastboot flash, 64 MiB image on loopback")
for figure in "${expected[@]}"; do
  line="$(grep -F "| $figure |" <<<"$table")" || fail "no row for: $figure"
  ratio="$(awk -F' \\| ' '{ print $4 }' <<<"$line")"
  [[ "$ratio" =~ ^[0-9]+(\.[0-9]+)?$ ]] && awk "BEGIN { exit !($ratio > 0) }" || fail "no ratio for: $figure ($line)"
done
rows="$(grep -c '^| ' <<<"$table")"
[ "$rows" = $((${#expected[@]} + 1)) ] || fail "$rows lines in the table, expected a header and ${#expected[@]} rows"
echo "bench: every row printed"
