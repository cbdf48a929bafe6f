#!/bin/sh
# Compares the dynamic symbols a binary defines with the global names of its
# version script; prints every extra and every missing name and fails on any.
#   export_check.sh <nm> <binary> <version script> [<weak name>...]
# Names given after the script must be weak definitions (a caller's strong
# definition takes their place). The address sanitizer's ODR indicators
# (__odr_asan.<variable>, __odr_asan_gen_<variable>) belong to the sanitizer
# build, not to the binary's interface, and are not compared.
set -eu
if [ $# -lt 3 ]; then
  echo "usage: $0 <nm> <binary> <version script> [<weak name>...]" >&2
  exit 2
fi
nm=$1 binary=$2 script=$3
shift 3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The names between "global:" and "local:", comments removed.
sed -e 's|/\*.*\*/||g' -e '/\/\*/,/\*\//d' "$script" | tr -s ' \t\n;' '\n' |
  awk '$0 == "global:" { on = 1; next } $0 == "local:" { on = 0 } on && $0 != "" && $0 != "{" && $0 != "}"' |
  sort -u >"$work/wanted"
if [ ! -s "$work/wanted" ]; then
  echo "$script: no global names" >&2
  exit 2
fi
if ! "$nm" -D --defined-only "$binary" >"$work/table"; then
  echo "$nm could not read $binary" >&2
  exit 2
fi
awk 'NF >= 2 { print $NF }' "$work/table" | grep -v -e '^__odr_asan\.' -e '^__odr_asan_gen_' | sort -u >"$work/defined"

status=0
comm -13 "$work/wanted" "$work/defined" >"$work/extra"
comm -23 "$work/wanted" "$work/defined" >"$work/missing"
if [ -s "$work/extra" ]; then
  status=1
  sed "s|^|extra export of $binary: |" "$work/extra"
fi
if [ -s "$work/missing" ]; then
  status=1
  sed "s|^|missing export of $binary: |" "$work/missing"
fi
for name in "$@"; do
  kind=$(awk -v name="$name" '$NF == name { print $(NF - 1) }' "$work/table")
  case $kind in
    W | V) ;;
    *)
      status=1
      echo "$name in $binary is not a weak definition (kind \"$kind\")"
      ;;
  esac
done
[ $status -eq 0 ] && echo "$binary exports exactly the $(wc -l <"$work/wanted") names of $script"
exit $status
