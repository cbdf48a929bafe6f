# libsealkeep station steps. Needs PHONESIM (the phonesim program).
# Write permission of a protected LID (2) and an unlisted one (7), without and
# with the flag, in each boot mode (ending in the normal one, 0); then an
# encryption round trip of the protected, encrypted LID 3 by a program that
# brings its own cipher.
scenario=$(mktemp)
for mode in 1 5 none 0; do
  echo "boot_mode $mode" > "$scenario"
  echo "== boot mode $mode"
  "$PHONESIM" --scenario "$scenario" -- sealkeep_probe check 0 2 check 1 2 check 0 7
done
rm -f "$scenario"

file=/mnt/vendor/nvdata/main/file_03
echo "== $file: 36 bytes, encrypted, then decrypted"
"$PHONESIM" -- sh -c "printf 'station-record-0123456789abcdef-tail' > $file && od -An -c $file"
"$PHONESIM" -- sealkeep_probe_cipher enc 3
"$PHONESIM" -- od -An -tx1 "$file"
"$PHONESIM" -- sealkeep_probe_cipher dec 3
"$PHONESIM" -- od -An -c "$file"
