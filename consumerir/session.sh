# Station steps of the consumer IR module. Needs PHONESIM and BUILD.
# Installs the module where the phone's loader finds it, then transmits
# through it as the framework does and shows the words the driver received.
set -euo pipefail
"$PHONESIM" -- cp "$BUILD/lib/consumerir.zq4410.so" /vendor/lib64/hw/
# Picks this variant of the "consumerir" module; a read-only property is set once per phone.
"$PHONESIM" setprop ro.hardware.consumerir zq4410 >/dev/null 2>&1 || true

echo "== 38 kHz, 100 us on, 50 us off (IRTX+PWM solution)"
"$PHONESIM" --scenario <(echo "set irtx.solution 0") -- consumerir_send 38000 100 50
echo "== the same on the PWM only solution"
"$PHONESIM" --scenario <(echo "set irtx.solution 1") -- consumerir_send 38000 100 50
"$PHONESIM" --scenario <(echo "set irtx.solution 0") -- true
echo "== an NEC frame from a file (first words)"
"$PHONESIM" -- consumerir_send -f patterns/nec_frame.txt 38000 | cut -c 1-100
echo "== a carrier of 0 Hz is refused"
"$PHONESIM" -- consumerir_send 0 100 50 || true
