# fwlift station steps. Needs PHONESIM (the phonesim program).
# The eMMC reports revision 5 and installs 6; "check", an update 5 -> 6 with a
# 512-block image, the same update again (already new), and a refused image.
emmc=/dev/block/mmcblk0
scenario=$(mktemp)
printf 'set emmc.fw_rev 5\nset emmc.install_revision 6\n' > "$scenario"
echo "== fwlift_micron check"
"$PHONESIM" --scenario "$scenario" -- fwlift_micron check "$emmc"; echo "status $?"
rm -f "$scenario"

"$PHONESIM" -- sh -c 'head -c 262144 /dev/zero | tr "\000" "Z" > /vendor/bin/fw.bin'
echo "== fwlift_micron do /vendor/bin/fw.bin $emmc 15 6 5"
"$PHONESIM" -- fwlift_micron do /vendor/bin/fw.bin "$emmc" 15 6 5; echo "status $?"
echo "eMMC received $("$PHONESIM" state emmc.last_image_bytes) bytes, now at revision $("$PHONESIM" state emmc.fw_rev)"
echo "== fwlift_hynix do /vendor/bin/fw.bin $emmc 15 6 5"
"$PHONESIM" -- fwlift_hynix do /vendor/bin/fw.bin "$emmc" 15 6 5; echo "status $?"

"$PHONESIM" -- sh -c 'head -c 1000 /dev/zero > /vendor/bin/fw.bin'
echo "== fwlift_hynix do /vendor/bin/fw.bin $emmc 0 (1000-byte image)"
"$PHONESIM" -- fwlift_hynix do /vendor/bin/fw.bin "$emmc" 0; echo "status $?"
