#!/usr/bin/env bash
# phonesim replay: a run captured on one phone, its scenario written out, the
# same command run on a fresh phone with it; what cannot be played is listed;
# a corrupt capture is refused with its line.
#   phonesim_replay_test.sh <phonesim> <recorder library>
set -euo pipefail
phonesim="$1"
recorder="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

printf 'samples PROX_READ_RAW 91 -4 300\nfail PROX_READ_RAW errno 5 after 2\n' > "$work/odd"
status=0
# The capture goes where the phone writes: its own /data.
"$phonesim" --state "$work/first" --fast --scenario "$work/odd" -- sh -c '
  mkdir -p "$1"
  case "$QEMU_SET_ENV" in
    LD_PRELOAD=*) export QEMU_SET_ENV="LD_PRELOAD=$0:${QEMU_SET_ENV#LD_PRELOAD=}" ;;
    *) export LD_PRELOAD="$0:$LD_PRELOAD" ;;
  esac
  PHONECAPTURE_DIR="$1" exec calibrix -w measure -t p -c 4' "$recorder" /data/local/tmp/capture > "$work/first.out" || status=$?
set -- "$work"/first/data/local/tmp/capture/*.capture
[ $# = 1 ] || fail "$# captures, not 1"

"$phonesim" replay "$1" --scenario-out "$work/scenario" 2> "$work/err" || fail "replay refused: $(cat "$work/err")"
[ ! -s "$work/err" ] || fail "unplayable: $(cat "$work/err")"
grep -qx 'samples PROX_READ_RAW 91 -4' "$work/scenario" || fail "samples: $(cat "$work/scenario")"
grep -qx 'fail PROX_READ_RAW errno 5 after 2' "$work/scenario" || fail "failure: $(cat "$work/scenario")"

again=0
"$phonesim" --state "$work/second" --fast replay "$1" -- calibrix -w measure -t p -c 4 > "$work/second.out" || again=$?
[ "$again" = "$status" ] || fail "exit status $again, captured $status"
cmp -s "$work/first.out" "$work/second.out" || fail "output differs: $(diff "$work/first.out" "$work/second.out")"

# What the simulated phone cannot play is named, the rest still played.
{ head -n 1 "$1"; echo '9 read /dev/als_ps 3 4 4 0 4 01020304'; } > "$work/odd.capture"
"$phonesim" replay "$work/odd.capture" 2> "$work/err" > /dev/null || fail "odd capture refused"
grep -q '^phonesim: cannot play: .*odd.capture (9): read of /dev/als_ps' "$work/err" || fail "not listed: $(cat "$work/err")"

# A corrupt capture is refused, naming the line.
{ head -n 1 "$1"; echo '9 ioctl /dev/als_ps 3 0x80048404 0 0 in 0 - out 4 64 data_in 0 - data_out 0 -'; } > "$work/bad.capture"
if "$phonesim" replay "$work/bad.capture" > /dev/null 2> "$work/err"; then fail "corrupt capture accepted"; fi
grep -qx "phonesim: $work/bad.capture:2: out: 4 bytes announced, 1 given" "$work/err" || fail "unclear: $(cat "$work/err")"
echo "phonesim replay: all checks passed"
