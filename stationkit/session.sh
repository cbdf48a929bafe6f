# stationkit: a station writes factory data and reads it back.
# Needs PHONESIM (the phonesim program).
stationkit_step() {
  printf 'stationkit %s: ' "$*"
  "$PHONESIM" -- stationkit "$@"
}
stationkit_step station phonesn SN20240611A7
stationkit_step getphonesn
stationkit_step station imei1 490154203237518
stationkit_step getimei1
stationkit_step station btmac 0A1b2C3d4E5f
stationkit_step getbtmac
stationkit_step wrunin 1
stationkit_step qrunin
