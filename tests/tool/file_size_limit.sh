# Under a file-size limit (ulimit -f) that the files exceed, every command that writes says so in
# one line and exits 2, and leaves no temporary file: the tool once died by SIGXFSZ (exit 153),
# saying nothing, with *.orv-tmp files left behind.
source "$(dirname "$0")/lib.sh"
make_sample dir
"$tool" export dir/FcPipeSegmentType.type -o pipes.json >/dev/null 2>&1 || fail "export failed"

# command | in the one line on standard error
while IFS='|' read -r args expected; do
  ( ulimit -f 1; eval "exec \"\$tool\" $args" ) >out 2>err
  rc=$?
  [ "$rc" -eq 2 ] || fail "$args under ulimit -f 1: exit $rc, expected 2"
  expect_err "$expected"
  expect_err_lines 1
done <<'CASES'
sample limited|File too large
export dir/FcPipeSegmentType.type -o limited.json|File too large
import pipes.json -o dir/FcPipeSegmentType.type --replace|File too large
CASES
leftovers="$(find . -name '*.orv-tmp')"
[ -z "$leftovers" ] || fail "temporary files left: $leftovers"
[ ! -e limited.json ] || fail "export wrote limited.json"
cmp -s <("$tool" export dir/FcPipeSegmentType.type) pipes.json || fail "import changed the file"
echo PASS
