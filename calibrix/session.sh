# calibrix station steps. Needs PHONESIM (the phonesim program).
# Measures the accelerometer, the light sensor (raw and lux) and the proximity
# sensor, sets the factory flag, reads back a proximity record (crosstalk
# 120, 3 cm 900, 5 cm 344) and removes a calibration file; each step shows what
# the station reads and the exit status.
scenario=$(mktemp)
cat > "$scenario" <<'SCENARIO'
samples ACC_READ_TEXT "3e8 fffffc18 0" 0,0,9807
samples LIGHT_READ_RAW 180 185 190 195 200 205 210 215
samples PROX_READ_RAW 95 96 97 98 99 100 101 102
SCENARIO

step() {
  echo "\$ calibrix $*"
  "$PHONESIM" --fast --scenario "$scenario" -- calibrix "$@"
  echo "[exit status $?]"
}

step -w measure -t g -c 2
step -w measure -t l -c 3
step -w measure -t l -x lux
step -w measure -t p -c 3
step -w factory -f 1
"$PHONESIM" nvram seed 18 780000008403000058010000
step -w getconfig -t p
step -w rmconfig -t p
rm -f "$scenario"
