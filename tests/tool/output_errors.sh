# A failed write of standard output is an error of the run: exit 2 and one line, whatever the
# command found. The tool once exited 0 with nothing written, to /dev/full and to a full disk.
source "$(dirname "$0")/lib.sh"
make_sample dir

# out_to TARGET ARGS...: runs the tool with standard output to TARGET; sets $rc, stderr in ./err.
out_to() {
  local target="$1"
  shift
  timeout -k 5 60 "$tool" "$@" >"$target" 2>err
  rc=$?
  : >out
}

while IFS='|' read -r args; do
  eval "out_to /dev/full $args"
  [ "$rc" -eq 2 ] || fail "$args > /dev/full: exit $rc, expected 2"
  expect_err_lines 1
  expect_err "orv-typeobjects: cannot write to standard output: No space left on device"
done <<'CASES'
export dir/FcPipeSegmentType.type
inspect dir/FcPipeSegmentType.type
inspect --json dir/FcPipeSegmentType.type
check dir
check --json dir
query dir FcPipeSegmentType --name "Steel pipe DN50"
diff dir/FcPipeSegmentType.type dir/FcDuctSegmentType.type
schema
--help
CASES

# The findings of the command still count: a damaged file's line comes first, and the exit is 2.
head -c 100 dir/FcPumpType.type >damaged.type
out_to /dev/full check damaged.type
[ "$rc" -eq 2 ] || fail "check of a damaged file > /dev/full: exit $rc, expected 2"
expect_err "orv-typeobjects: cannot write to standard output: No space left on device"

# A full file system, as root: a small tmpfs, filled up, then an export into it.
if [ "$(id -u)" -eq 0 ] && mkdir full && mount -t tmpfs -o size=64k orv-full full 2>/dev/null; then
  trap 'umount full' EXIT
  dd if=/dev/zero of=full/filler bs=4k status=none 2>/dev/null
  out_to full/out.json export dir/FcPipeSegmentType.type
  [ "$rc" -eq 2 ] || fail "export > a full file system: exit $rc, expected 2"
  expect_err_lines 1
  expect_err "orv-typeobjects: cannot write to standard output: No space left on device"
else
  echo "skipped the full file system: needs root and a tmpfs mount"
fi
echo PASS
