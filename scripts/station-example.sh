#!/usr/bin/env bash
# A station's own script: it reaches the phone on its fixture through adb
# only. Against a served phone (phonesim serve --adb PORT) it runs unchanged,
# its serial being the address the phone listens on.
#   scripts/station-example.sh SERIAL [FIRMWARE_IMAGE]
# Writes the phone's serial number, runs the two-step proximity calibration,
# pushes and flashes an eMMC firmware image, pulls the calibration file and
# reads the log. Prints each step's verdict; exits 1 when one failed.
set -uo pipefail
serial="${1:?usage: station-example.sh SERIAL [FIRMWARE_IMAGE]}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
phone() { adb -s "$serial" "$@"; }
failed=0
verdict() {  # verdict STEP STATUS [DETAIL]
  if [ "$2" = 0 ]; then echo "$1: PASS${3:+ ($3)}"; else echo "$1: FAIL${3:+ ($3)}"; failed=1; fi
}

# A phone on the network is connected first; one on USB is there already.
case "$serial" in *:*) adb connect "$serial" >/dev/null ;; esac
phone wait-for-device || { echo "no phone $serial"; exit 1; }
# Nothing is done on a phone before it has booted.
phone shell 'until [ "$(getprop sys.boot_completed)" = 1 ]; do sleep 0.1; done'
echo "phone $(phone shell getprop ro.serialno) on $serial"

# 1. The serial number, written and read back.
sn="SN$(date +%Y%m%d)A7"
phone shell stationkit station phonesn "$sn" >/dev/null
written=$?
readback="$(phone shell stationkit getphonesn)"
[ "$written" = 0 ] && [ "$readback" = "$sn" ]
verdict "serial number" $? "$readback"

# 2. Proximity calibration: crosstalk with nothing in front, then the 3 cm
#    target. Each step passes when calibrix says "pass ".
for distance in 0cm 3cm; do
  said="$(phone shell calibrix -w calibration -t p -m "$distance")"
  [ "${said:0:5}" = "pass " ]
  verdict "proximity calibration $distance" $? "$said"
done

# 3. Firmware: pushed, checked on the phone, flashed (revision 5 to 6).
image="${2:-$work/fw.bin}"
[ -n "${2:-}" ] || head -c 524288 /dev/urandom > "$image"
phone push "$image" /vendor/bin/fw.bin >/dev/null
pushed=$?
here="$(md5sum < "$image" | cut -d' ' -f1)"
there="$(phone shell md5sum /vendor/bin/fw.bin | cut -d' ' -f1)"
[ "$pushed" = 0 ] && [ "$here" = "$there" ]
verdict "firmware push" $? "$there"
phone shell fwlift_micron do /vendor/bin/fw.bin /dev/block/mmcblk0 15 6 5 >/dev/null
verdict "firmware flash" $?

# 4. The station's record of the calibration, pulled.
phone pull /mnt/vendor/nvcfg/sensor/psensor_3cm_ct_delta.txt "$work/" >/dev/null
verdict "calibration file" $? "$(tr '\n' ' ' < "$work/psensor_3cm_ct_delta.txt" 2>/dev/null)"

# 5. What the tools logged.
log="$(phone logcat -d -v threadtime | grep -E ' (calibrix|stationkit|fwlift_micron) *:' | tail -n 5)"
[ -n "$log" ]
verdict "log" $? "$(printf '%s\n' "$log" | wc -l) lines"
printf '%s\n' "$log"
exit "$failed"
