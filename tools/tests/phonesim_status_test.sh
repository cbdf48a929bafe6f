#!/usr/bin/env bash
# phonesim's exit statuses, one per kind of end (phonesim --help, "exit
# status"): done, the verb's no, a usage error, a refused state, a failure,
# and a command's own status, on a phone of phonesim's own and on a served one.
set -euo pipefail
phonesim="$1"
work="$(mktemp -d)"
trap '"$phonesim" --state "$work/served" stop >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir "$work/files"
echo keep > "$work/files/a.txt"
"$phonesim" --state "$work/served" --fast serve --serial STATUS1 >/dev/null

# STATUS | STATE | FIRST LINE IT PRINTS (a prefix) | VERB...
cases=(
  "0|plain||setprop persist.a 1"
  "1|plain|not served|status"
  "1|plain|phonesim: the phone in $work/plain is not served|stop"
  "1|plain|phonesim: no image of partition boot was ever flashed|partition boot"
  "2|plain|usage: phonesim|setprop persist.a"
  "2|plain|usage: phonesim|no-such-verb"
  "2|plain|usage: phonesim|reboot now"
  "2|plain|phonesim: nothing to run after --|--"
  "2|served|usage: phonesim|reboot now"
  "2|served|usage: phonesim|state"
  "123|files|phonesim: refusing to use $work/files: it is not a simulated phone's state directory|getprop"
  "123|files|phonesim: refusing to use $work/files: it is not a simulated phone's state directory|-- true"
  "125|plain|phonesim: cannot write $work/no-folder/run.html|trace --html $work/no-folder/run.html"
  "125|served|phonesim: cannot write $work/no-folder/run.html|trace --html $work/no-folder/run.html"
  "7|plain||-- sh -c exit\\ 7"
  "7|served||-- sh -c exit\\ 7"
  "2|served||-- sh -c exit\\ 2"
  "125|served||-- sh -c exit\\ 125"
)
for line in "${cases[@]}"; do
  IFS='|' read -r expected state said verb <<<"$line"
  eval "words=($verb)"
  status=0
  "$phonesim" --state "$work/$state" "${words[@]}" >"$work/err" 2>&1 || status=$?
  [ "$status" = "$expected" ] || fail "phonesim $verb ($state): exit status $status, not $expected: $(cat "$work/err")"
  first="$(head -n 1 "$work/err")"
  case "$first" in "$said"*) ;; *) fail "phonesim $verb ($state): said \"$first\", not \"$said...\"" ;; esac
done
[ "$(cat "$work/files/a.txt")" = keep ] || fail "a refused folder was changed"
echo "phonesim: every exit status as documented"
