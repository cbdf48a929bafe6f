# calibrix station steps. Needs PHONESIM (the phonesim program).
# Measures the accelerometer, the light sensor (raw and lux) and the proximity
# sensor, sets the factory flag, reads back a proximity record (crosstalk
# 120, 3 cm 900, 5 cm 344) and removes a calibration file; then calibrates
# the proximity sensor in its two steps (crosstalk about 60, 3 cm 600) and
# reads the record back, calibrates the light factor and the SAR sensor, and
# reads both calibrations back. Each step shows what the station reads and
# the exit status.
scenario=$(mktemp)
crosstalk=$(mktemp)
three_cm=$(mktemp)
cat > "$scenario" <<'SCENARIO'
samples ACC_READ_TEXT "3e8 fffffc18 0" 0,0,9807
samples LIGHT_READ_RAW 180 185 190 195 200 205 210 215
samples PROX_READ_RAW 95 96 97 98 99 100 101 102
SCENARIO
cat > "$crosstalk" <<'SCENARIO'
samples PROX_READ_RAW 58 59 60 61 62 58 59 60 61 62 63
samples PROX_READ_STATE_OFFSET 65827
SCENARIO
echo "samples PROX_READ_RAW 600" > "$three_cm"

step() {  # step <scenario> <calibrix arguments>
  local file="$1"; shift
  echo "\$ calibrix $*"
  "$PHONESIM" --fast --scenario "$file" -- calibrix "$@"
  echo "[exit status $?]"
}

step "$scenario" -w measure -t g -c 2
step "$scenario" -w measure -t l -c 3
step "$scenario" -w measure -t l -x lux
step "$scenario" -w measure -t p -c 3
step "$scenario" -w factory -f 1
"$PHONESIM" nvram seed 18 780000008403000058010000
step "$scenario" -w getconfig -t p
step "$scenario" -w rmconfig -t p

step "$crosstalk" -w calibration -t p -m 0cm
step "$three_cm" -w calibration -t p -m 3cm
echo "driver thresholds: 3 cm $("$PHONESIM" state als_ps.threshold_3cm)," \
  "high $("$PHONESIM" state als_ps.threshold_high)"
step "$scenario" -w getconfig -t p
step "$scenario" -w calibration -t l
step "$scenario" -w getconfig -t l
step "$scenario" -w calibration -t s
step "$scenario" -w measure -t s
rm -f "$scenario" "$crosstalk" "$three_cm"
