#!/usr/bin/env bash
# A station session on the simulated phone: each deliverable's station steps,
# run one after another on one persistent phone.
set -euo pipefail
build="${1:?usage: station-session.sh BUILD_DIR}"
here="$(cd "$(dirname "$0")/.." && pwd)"
export PHONESIM="$build/bin/phonesim"
export PATH="$build/bin:$PATH"
state="$(mktemp -d /tmp/station-phone.XXXXXX)"
trap 'rm -rf "$state"' EXIT
export PHONESIM_HOME="$state"

echo "== simulated phone at $state"
"$PHONESIM" --fast -- sh -c 'ls /dev/als_ps /dev/gsensor /dev/msensor /dev/gyroscope /dev/sar /dev/irtx /dev/misc-sd /dev/block/mmcblk0 >/dev/null && echo "drivers: up"'
for part in calibrix stationkit fwlift consumerir libsealkeep libtarvo libmerlo libjcal; do
  if [ -f "$here/$part/session.sh" ]; then
    echo "== $part"
    ( cd "$here/$part" && BUILD="$build" bash ./session.sh )
  fi
done
echo "== phone log (last entries)"
"$PHONESIM" logcat -d | tail -n 15
