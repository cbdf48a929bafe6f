#!/usr/bin/env bash
# While a phone is served, every phonesim verb goes through the serving
# process: commands run in its sandbox on its drivers, a scenario reaches
# those drivers, and reset and reboot leave it serving.
set -euo pipefail
phonesim="$1"
state="$(mktemp -d)"
scenario="$(mktemp)"
trap '"$phonesim" --state "$state" stop >/dev/null 2>&1 || true; rm -rf "$state" "$scenario"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
p() { "$phonesim" --state "$state" "$@"; }

out="$(p --fast serve --serial STATION7)"
case "$out" in "serving $state as process "*", serial STATION7") ;; *) fail "serve said: $out" ;; esac
server="${out#*process }"; server="${server%%,*}"
case "$(p status)" in "served by process $server, serial STATION7, time scale 100, boot"*) ;; *) fail "status: $(p status)" ;; esac
# The phone boots (3 s of its clock: 30 ms at this scale) and says so.
for _ in $(seq 500); do [ "$(p getprop sys.boot_completed)" = 1 ] && break; sleep 0.02; done
[ "$(p status)" = "served by process $server, serial STATION7, time scale 100, booted" ] || fail "status: $(p status)"
[ "$(p -- getprop ro.serialno)" = STATION7 ] || fail "the phone's own getprop: $(p -- getprop ro.serialno)"

# -- and --shell: the caller's streams, exit status and environment.
[ "$(echo in | p -- sh -c 'cat; echo err >&2' 2>/dev/null)" = in ] || fail "stdin to stdout"
[ "$(p -- sh -c 'echo err >&2' 2>&1 >/dev/null)" = err ] || fail "stderr"
status=0; p -- sh -c 'exit 3' || status=$?
[ "$status" = 3 ] || fail "exit status $status, not 3"
status=0; out="$(echo 'echo "$STATION_STEP"; exit 5' | STATION_STEP=s1 SHELL=/bin/sh p --shell)" || status=$?
[ "$status/$out" = "5/s1" ] || fail "--shell gave $status/$out"

# A scenario given with one call stays in the served drivers for the next:
# scripted samples are not kept in the state, so only one set of drivers
# shows them.
printf 'samples PROX_READ_RAW 11 12 13\n' > "$scenario"
p --scenario "$scenario" -- true
[ "$(p -- sim_probe sensors | grep '^PROX_READ_RAW')" = "PROX_READ_RAW 0 0 11" ] || fail "scenario not in the served drivers"
[ "$(p state als_ps.prox_power)" = 1 ] || fail "driver state"
printf 'samples NO_SUCH_REQUEST 1\n' > "$scenario"
if err="$(p --scenario "$scenario" -- true 2>&1)"; then fail "bad scenario taken"; fi
case "$err" in *"scenario line 1"*NO_SUCH_REQUEST*) ;; *) fail "unclear error: $err" ;; esac

# Stored state on the served phone's clock: its trace starts when it did.
p trace | grep -q 'PROX_READ_RAW out=11' || fail "trace"
first="$(p trace | awk 'NR == 1 { print ($1 >= 0 ? "since the start" : $1) }')"
[ "$first" = "since the start" ] || fail "trace not in the served phone's time: $first"
p trace -c
[ -z "$(p trace)" ] || fail "trace -c"
p -- calibrix -w measure -t p -c 1 >/dev/null
[ -n "$(p logcat -d)" ] || fail "logcat"
p logcat -c
[ -z "$(p logcat -d)" ] || fail "logcat -c"
p setprop vendor.station.step 4
[ "$(p getprop vendor.station.step)" = 4 ] || fail "setprop/getprop"
[ "$(p -- sh -c 'cat "$PHONESIM_STATE/properties/vendor.station.step"')" = 4 ] || fail "property on the phone"
p nvram seed 18 "78000000"
[ "$(p nvram words 18)" = "120 0 0" ] || fail "nvram words"
p nvram dump 18 | grep -q '^0000: 78 00 00 00' || fail "nvram dump"

# Requests no driver knows are named after the command, as without serving.
err="$(p -- sim_probe wrong-node 2>&1 >/dev/null)"
case "$err" in "phonesim: WARNING: unknown request 0x80048404 "*) ;; *) fail "no warning: $err" ;; esac

# reboot keeps persist.* and NVRAM; reset gives a factory-fresh phone; both
# leave the same process serving, with its serial.
p setprop persist.vendor.kept 1
p reboot
[ "$(p getprop persist.vendor.kept)/$(p getprop vendor.station.step)" = "1/" ] || fail "reboot"
[ "$(p nvram words 18)" = "120 0 0" ] || fail "reboot lost NVRAM"
p reset
[ -z "$(p getprop persist.vendor.kept)" ] || fail "reset kept a property"
[ "$(p getprop ro.serialno)" = STATION7 ] || fail "serial after reset"
case "$(p status)" in "served by process $server,"*) ;; *) fail "not served after reset" ;; esac

p stop
status=0; out="$(p status)" || status=$?
[ "$status/$out" = "1/not served" ] || fail "status after stop: $status/$out"
status=0; err="$(p stop 2>&1)" || status=$?
[ "$status/$err" = "1/phonesim: the phone in $state is not served" ] || fail "second stop: $status/$err"
# Unserved again: a phone of phonesim's own.
[ "$(p -- sh -c 'echo plain')" = plain ] || fail "plain call after stop"
echo "phonesim: served phone checks passed"
