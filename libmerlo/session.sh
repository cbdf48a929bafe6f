# Station steps of libmerlo, as the test application runs them, through
# merlo_host (one process per step, like one application call per step).
# Needs PHONESIM (the phonesim program). merlo_host writes each call's
# result as "<call>=<result>".
scenario="$(mktemp)"
trap 'rm -f "$scenario"' EXIT
step() {  # step <scenario lines> -- <calls...>
  printf '%b\n' "$1" >"$scenario"
  shift 2
  echo "== merlo_host $*"
  "$PHONESIM" --fast --scenario "$scenario" -- merlo_host "$@" 2>&1
}
step "samples LIGHT_READ_RAW 400 400 400 400 400 398 402 398 402 398 402" -- light_cali get_light_ct
step "samples PROX_READ_RAW 300" -- Prox3cmCalibrate get_ct_value Ps_save_to_nvram 300 p 3
step "samples PROX_READ_RAW 219" -- ProxUncoverCalibrate get_ct_value read_nvram
echo "delta file: $("$PHONESIM" -- cat /mnt/vendor/nvcfg/sensor/psensor_3cm_ct_delta.txt)"
step "samples MAG_READ_TEXT \"10 20 30\"" -- msensor_cali
step "set gsensor.start_reply text" -- acc_cali gy_cali
echo "motion-sensor values (log):"
"$PHONESIM" logcat -d | grep -a "sensor data: [-0-9]*,"
step "set sar.reg.18 0x12" -- sar_read_reg_crosstalk 18 sar_dump_corsstalk sar_cali_crosstalk
