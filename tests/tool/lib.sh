# Shared by the tool tests: sourced with the tool's path and a scratch directory as $1 and $2.
set -uo pipefail
tool="$1"
work="$2"
rm -rf "$work" && mkdir -p "$work" || exit 1
cd "$work" || exit 1
here="$(dirname "${BASH_SOURCE[0]}")"
here="$(cd "$here" && pwd)"

# run ARGS...: runs the tool; sets $rc, stdout in ./out, stderr in ./err. A run that has not
# ended after a minute has hung (a blocking open or read) and fails the test.
run() {
  timeout -k 5 60 "$tool" "$@" >out 2>err
  rc=$?
  if ((rc == 124 || rc == 137)); then
    fail "the tool hung on: $*"
  fi
  if ((rc > 3)) || grep -qE "Sanitizer|runtime error|terminate called|Segmentation" err; then
    fail "the tool crashed or failed a check (exit $rc) on: $*"
  fi
}
fail() {
  echo "FAIL: $*"
  echo "--- stdout"; head -c 4000 out 2>/dev/null
  echo "--- stderr"; head -c 4000 err 2>/dev/null
  exit 1
}
expect_rc() { [ "$rc" -eq "$1" ] || fail "exit code $rc, expected $1"; }
expect_out() { grep -qF -- "$1" out || fail "stdout lacks: $1"; }
expect_err() { grep -qF -- "$1" err || fail "stderr lacks: $1"; }
# expect_err_line TEXT: standard error is that one line, exactly.
expect_err_line() {
  [ "$(wc -l <err)" -eq 1 ] && [ "$(cat err)" = "$1" ] || fail "stderr is not the line: $1"
}
expect_err_lines() { [ "$(wc -l <err)" -eq "$1" ] || fail "stderr has $(wc -l <err) lines, expected $1"; }
# json_get FILE KEY...: the value at that path of a JSON document; fails the test when missing.
json_get() {
  local file="$1"; shift
  local keys; keys="$(IFS=';'; echo "$*")"
  cmake -DFILE="$file" -DKEYS="$keys" -P "$here/json.cmake" 2>&1 || fail "JSON: $file at $*"
}
# make_sample DIR: a fresh sample directory.
make_sample() {
  "$tool" sample "$1" >/dev/null 2>&1 || fail "sample $1 failed"
}
# shared_set_document N: the text form of FcPumpType.type with N pump types ("Pump", GUIDs
# {6F1C2A05-0000-4000-8000-00000000000I} for I from 2 to N + 1, count 1 each) that share one
# property set of N properties: what a crafted file may hold, to make work per type object
# that looks at the set quadratic.
shared_set_document() {
  local n="$1"
  printf '{"format": "orv-typeobjects", "version": 2, "class": "FcPumpType", '
  printf '"header": {"guid": "{DDCBB8C0-5843-4DFD-9D03-9AF9C368D443}"}, '
  printf '"shape": "graph-and-counts", "graph": {"entities": [\n'
  printf '{"id": 1, "class": "FcPropertySet", "name": "Shared", "properties": [%s]},\n' \
    "$(seq -f '["P%g", "v"]' -s, 1 "$n")"
  awk -v n="$n" 'BEGIN { for (i = 2; i <= n + 1; i++) printf "{\"id\": %d, \"class\": \"FcPumpType\", \"guid\": \"{6F1C2A05-0000-4000-8000-%012d}\", \"name\": \"Pump\", \"propertySets\": [1], \"flowRate\": 1.0, \"head\": 1.0},\n", i, i }'
  printf '{"id": 0, "class": "FcProjectLibrary", "name": "", "typeObjects": [%s]}], ' \
    "$(seq -s, 2 $((n + 1)))"
  printf '"root": 0, "data": "typeObjects"}, "counts": [%s]}\n' \
    "$(seq -f '{"guid": "{6F1C2A05-0000-4000-8000-%012.0f}", "count": 1}' -s, 2 $((n + 1)))"
}
# Byte surgery on files, with coreutils only.
size_of() { stat -c %s "$1"; }
# put_bytes FILE OFFSET HEX...: overwrites bytes in place.
put_bytes() {
  local file="$1" offset="$2"; shift 2
  local bytes=""; for b in "$@"; do bytes+="\\x$b"; done
  printf "$bytes" | dd of="$file" bs=1 seek="$offset" conv=notrunc status=none
}
# random_bytes SEED COUNT: COUNT pseudo-random bytes, the same for the same seed.
random_bytes() {
  RANDOM="$1"
  local i byte bytes=""
  for ((i = 0; i < $2; i++)); do
    printf -v byte %02x $((RANDOM % 256))  # not in a subshell, which would reseed RANDOM
    bytes+="\\x$byte"
  done
  printf "$bytes"
}
