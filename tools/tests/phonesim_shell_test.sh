#!/usr/bin/env bash
# phonesim getprop and logcat print exactly what the phone's own getprop and
# logcat print; phonesim logcat follows the log until Ctrl-C; phonesim reboot
# clears what a phone loses on a restart and keeps the rest.
set -euo pipefail
phonesim="$1"
state="$(mktemp -d)"
trap 'rm -rf "$state"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
phone() { "$phonesim" --state "$state" "$@"; }

phone setprop persist.vendor.t.kept 1
phone setprop vendor.t.mode "two words"
phone -- setprop ro.t.serial first
phone -- log_probe 4 calibrix "hello
two lines" 3 probe "x" >/dev/null
phone -- log_probe threads >/dev/null

same() {  # same <phonesim verb and arguments...>: phonesim and the phone print the same
  local host own
  host="$(phone "$@")"
  own="$(phone -- "$@")"
  [ "$host" = "$own" ] || fail "phonesim $* printed
$host
the phone's $1 printed
$own"
  [ -n "$host" ] || fail "phonesim $* printed nothing"
}
same getprop
same getprop vendor.t.mode
same getprop vendor.t.absent dflt
same logcat -d
same logcat -d -v brief
same logcat -d -v time 'calibrix:D *:S'

[ "$(phone getprop)" = "[persist.vendor.t.kept]: [1]
[ro.t.serial]: [first]
[vendor.t.mode]: [two words]" ] || fail "getprop listing: $(phone getprop)"
# threadtime by default, local wall-clock time, one line per message line
time='[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]\.[0-9][0-9][0-9]'
log="$(phone logcat -d)"
[ "$(echo "$log" | head -n 1)" = "--------- beginning of main" ] || fail "no divider: $log"
echo "$log" | grep -q "^$(date +%m-%d) " || fail "not today's local date: $log"
[ "$(echo "$log" | grep -c "^$time  *[0-9][0-9]*  *[0-9][0-9]* [DI] [a-z ]\{8\}: ")" = 5 ] || fail "threadtime: $log"
echo "$log" | grep -q " I calibrix: two lines$" || fail "second line of the message: $log"

# Following: new entries show until Ctrl-C, which ends phonesim cleanly.
out="$state/follow"
"$phonesim" --state "$state" logcat -v brief calibrix:I '*:S' >"$out" &
follower=$!
phone -- log_probe 4 calibrix followed >/dev/null
for _ in $(seq 200); do grep -q followed "$out" && break; sleep 0.05; done
kill -INT "$follower"
status=0; wait "$follower" || status=$?
[ "$status" = 0 ] || fail "phonesim logcat ended with $status on Ctrl-C"
[ "$(tail -n 1 "$out" | sed 's/([ 0-9]*)/(pid)/')" = "I/calibrix(pid): followed" ] || fail "not followed: $(cat "$out")"

phone logcat -c
[ -z "$(phone logcat -d)" ] || fail "log not cleared"

# Reboot: persist. properties, NVRAM, files and calibration stay; the rest
# of the properties and the drivers' power states go.
phone nvram seed 18 "78000000"
phone -- sh -c 'echo 300 > /mnt/vendor/nvcfg/sensor/psensor_3cm_tmp.txt'
printf 'set gsensor.power 1\nset gsensor.cali_x 120\n' >"$state/scenario"
phone --scenario "$state/scenario" -- true
phone reboot
[ "$(phone getprop)" = "[persist.vendor.t.kept]: [1]" ] || fail "properties after reboot: $(phone getprop)"
[ -z "$(phone state gsensor.power)" ] || fail "power state kept: $(phone state gsensor.power)"
[ "$(phone state gsensor.cali_x)" = 120 ] || fail "calibration lost"
[ "$(phone nvram words 18)" = "120 0 0" ] || fail "NVRAM lost: $(phone nvram words 18)"
[ "$(phone -- cat /mnt/vendor/nvcfg/sensor/psensor_3cm_tmp.txt)" = 300 ] || fail "file lost"
echo "phonesim shell commands: all checks passed"
