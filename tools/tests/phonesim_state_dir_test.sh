#!/usr/bin/env bash
# phonesim adopts, resets or removes only a phone's state directory (one with
# the .phonesim marker) or an empty or new one. Anything else is refused with
# a clear message and left exactly as it was.
set -euo pipefail
phonesim="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
# Every path under $1 with its size and modification time: any file made,
# removed or changed shows.
snapshot() { (cd "$1" && find . -printf '%p %s %T@\n' | sort); }

mkdir -p "$work/files/sub"
echo keep > "$work/files/a.txt"
echo keep > "$work/files/sub/b.txt"
before="$(snapshot "$work/files")"
for command in "reset" "getprop" "-- true" "setprop persist.x 1"; do
  status=0
  err=$("$phonesim" --state "$work/files" $command 2>&1) || status=$?
  [ "$status" = 123 ] || fail "'$command' on a non-phone directory: exit status $status, not 123"
  case "$err" in
    "phonesim: refusing to "*" $work/files: it is not a simulated phone's state directory (no .phonesim file) and not empty; left untouched") ;;
    *) fail "'$command': unclear error: $err" ;;
  esac
  [ "$(snapshot "$work/files")" = "$before" ] || fail "'$command' touched a non-phone directory"
done
status=0
(cd "$work/files" && "$phonesim" --state . reset 2>/dev/null) || status=$?
[ "$status" = 123 ] || fail "--state . reset: exit status $status, not 123"
[ "$(snapshot "$work/files")" = "$before" ] || fail "--state . reset touched the current directory"

echo keep > "$work/plain"
if "$phonesim" --state "$work/plain" reset 2>/dev/null; then fail "a plain file was reset"; fi
[ "$(cat "$work/plain")" = keep ] || fail "a plain file was changed"

# An empty directory becomes a phone, which reset removes.
mkdir "$work/empty"
"$phonesim" --state "$work/empty" setprop persist.x 1
[ -f "$work/empty/.phonesim" ] || fail "no marker in a new phone"
"$phonesim" --state "$work/empty" reset
[ ! -e "$work/empty" ] || fail "a phone was not reset"

# A missing directory: nothing to reset; a command makes a phone there.
"$phonesim" --state "$work/new/phone" reset || fail "reset of a missing directory"
"$phonesim" --state "$work/new/phone" setprop persist.x 2
[ "$("$phonesim" --state "$work/new/phone" getprop persist.x)" = 2 ] || fail "no phone made in a new directory"
echo "phonesim: state directory checks passed"
