#!/bin/sh
# The simulated phone's folders and who includes whom: prints each arrow
# between two folders of SIM_DIR (with how many includes make it) and fails
# on any arrow that runs up the order below. Tests are left out: a test may
# reach anything.
#   tools/sim_layers.sh SIM_DIR
set -eu
sim=${1:?usage: sim_layers.sh SIM_DIR}
# Bottom first: a folder may include the ones before it. include/ is the
# phone's public face (include/sim/*.h include nothing else of sim/).
order="include base state drivers sandbox phone trace capture served adb fastboot testing preload"
cd "$sim"
for room in $order; do
  [ -d "$room" ] || { echo "sim_layers: no folder $room/ in $sim" >&2; exit 2; }
done
for dir in */; do
  room=${dir%/}
  case " $order etc tests " in *" $room "*) ;; *) echo "sim_layers: $room/ is in no layer: add it to the order" >&2; exit 2 ;; esac
done
find $order -path '*/tests' -prune -o -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.c' \) -print |
while read -r file; do
  from=${file%%/*}
  sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file" | while read -r name; do
    case "$name" in
      sim/*) to=include ;;
      */*) to=${name%%/*}; [ -d "$to" ] || continue ;;
      *) [ -f "$(dirname "$file")/$name" ] && to=$from || continue ;;
    esac
    [ "$from" = "$to" ] || echo "$from $to $file"
  done
done | awk -v order="$order" '
  BEGIN { n = split(order, rooms, " "); for (i = 1; i <= n; i++) rank[rooms[i]] = i }
  { count[$1 " -> " $2]++; if (rank[$2] >= rank[$1]) { bad = 1; print "up: " $3 " includes from " $2 "/" } }
  END {
    for (arrow in count) print arrow " (" count[arrow] ")" | "sort"
    close("sort")
    if (bad) { print "sim_layers: includes run up the order (" order ")"; exit 1 }
  }'
