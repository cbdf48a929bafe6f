#!/usr/bin/env bash
# phonesim keeps one phone between runs: files, properties, NVRAM and driver
# state written by one run are there for the next.
set -euo pipefail
phonesim="$1"
state="$(mktemp -d)"
no_build="$(mktemp -d)"
trap 'rm -rf "$state" "$no_build"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$phonesim" --state "$state" -- sh -c 'echo station-1 > /mnt/vendor/nvcfg/flag.txt'
[ "$("$phonesim" --state "$state" -- cat /mnt/vendor/nvcfg/flag.txt)" = station-1 ] || fail "file not kept"
[ ! -e /mnt/vendor/nvcfg/flag.txt ] || fail "file written to the host's /mnt"

"$phonesim" --state "$state" setprop persist.vendor.test 7
[ "$("$phonesim" --state "$state" getprop persist.vendor.test)" = 7 ] || fail "property not kept"

"$phonesim" --state "$state" nvram seed 18 "78000000 84030000"
"$phonesim" --state "$state" nvram dump 18 | grep -q '^0000: 78 00 00 00 84 03 00 00 00 00 00 00$' || fail "NVRAM not kept"
[ "$("$phonesim" --state "$state" nvram words 18)" = "120 900 0" ] || fail "NVRAM words"

printf 'set irtx.solution 1\nsamples PROX_READ_RAW 5\n' > "$state/scenario"
"$phonesim" --state "$state" --scenario "$state/scenario" -- true
[ "$("$phonesim" --state "$state" state irtx.solution)" = 1 ] || fail "driver state not kept"

# The verbs that only read or write stored state start no drivers: they
# work where the device emulation cannot even be loaded; a program, handed
# to the phonesim that runs drivers, cannot.
mkdir "$no_build/libexec"
ln -s "$(cd "$(dirname "$phonesim")/../libexec" && pwd)/phonesim_drivers" "$no_build/libexec/"
without_emulation() { VENDOR_BUILD_DIR="$no_build" "$phonesim" --state "$state" "$@"; }
[ "$(without_emulation state irtx.solution)" = 1 ] || fail "driver state needs the drivers"
without_emulation setprop persist.vendor.test 8 || fail "setprop needs the drivers"
[ "$(without_emulation getprop persist.vendor.test)" = 8 ] || fail "getprop needs the drivers"
[ "$(without_emulation nvram words 18)" = "120 900 0" ] || fail "nvram needs the drivers"
without_emulation trace >/dev/null || fail "trace needs the drivers"
without_emulation logcat -d >/dev/null || fail "logcat needs the drivers"
without_emulation --help >/dev/null || fail "--help needs the drivers"
if err=$(without_emulation -- true 2>&1); then fail "a program ran without the device emulation"; fi
case "$err" in *"cannot load the device emulation"*) ;; *) fail "unclear error: $err";; esac

printf 'samples NO_SUCH_REQUEST 1\n' > "$state/bad"
if err=$("$phonesim" --state "$state" --scenario "$state/bad" -- true 2>&1); then fail "bad scenario accepted"; fi
case "$err" in *"scenario line 1"*NO_SUCH_REQUEST*) ;; *) fail "unclear error: $err";; esac

# A request no driver knows is shown loudly once the command ends; the
# command's own exit status stays.
err=$("$phonesim" --state "$state" -- sim_probe wrong-node 2>&1 >/dev/null) || fail "probe failed"
case "$err" in
  "phonesim: WARNING: unknown request 0x80048404 (PROX_READ_RAW of /dev/als_ps) on /dev/gsensor, 1 time; /dev/gsensor knows "*) ;;
  *) fail "unknown request not reported: $err" ;;
esac

status=0; "$phonesim" --state "$state" -- sh -c 'exit 3' || status=$?
[ "$status" = 3 ] || fail "exit status $status, not 3"
echo "phonesim: all checks passed"
