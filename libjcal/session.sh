# Station steps of libjcal: the test application's calibration class in a
# JVM on the phone, one process per step. Needs PHONESIM (the phonesim
# program) and BUILD (the build directory). CalibrateProbe prints "load ok",
# then "<method> <result>" per call; the SAR operations print their own lines.
scenario="$(mktemp)"
trap 'rm -f "$scenario"' EXIT
step() {  # step <scenario lines> -- <methods...>
  printf '%b\n' "$1" >"$scenario"
  shift 2
  echo "== Calibrate $*"
  "$PHONESIM" --fast --scenario "$scenario" -- java -XX:-UsePerfData \
    -Djava.library.path="$BUILD/lib" \
    -cp "$BUILD/java/calibrate_probe.jar:$BUILD/java/calibrate.jar" CalibrateProbe "$@" 2>&1
}
step "samples LIGHT_READ_RAW 400" -- LightCali GetLightConfig GetCrosstalk
step "samples PROX_READ_RAW 300" -- Prox3cmCalibrate GetCrosstalk
# The application's three-centimetre step leaves its value in this file.
"$PHONESIM" -- sh -c 'echo 300 > /mnt/vendor/nvcfg/sensor/psensor_3cm_tmp.txt'
step "samples PROX_READ_RAW 219" -- ProxUncoverCalibrate GetCrosstalk
echo "delta file: $("$PHONESIM" -- cat /mnt/vendor/nvcfg/sensor/psensor_3cm_ct_delta.txt)"
step "set gsensor.start_reply text" -- AccCali GetACCCrosstalk GYsorCali GetGyroscopeConfig MsorCali
step "" -- SarCali
echo "bridge log (last entries):"
"$PHONESIM" logcat -d | grep -a "SENSOR-JNI" | tail -n 6
