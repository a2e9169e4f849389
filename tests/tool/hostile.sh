# Paths that are not what they seem: FIFOs, devices, directories, a huge sparse file, loops of
# symbolic links, unreadable class files, names longer than the system allows. Each gets one line
# on standard error that says what and why, the documented exit code, no hang, and no read of
# more than the file holds; the other paths of the run are still done.
source "$(dirname "$0")/lib.sh"
make_sample dir
mkfifo fifo.type
long="$(printf 'n%.0s' {1..5000})"
# A directory whose class file is a FIFO, and one whose class file is a loop of links.
mkdir fifo-dir loop-dir
mkfifo fifo-dir/FcTypeObject.type
ln -s FcTypeObject.type loop-dir/FcTypeObject.type

# command | exit | in the one line on standard error (for a long name, what follows it)
while IFS='|' read -r args code expected; do
  eval "run $args"
  [ "$rc" -eq "$code" ] || fail "$args: exit $rc, expected $code"
  expect_err "$expected"
  expect_err_lines 1
done <<'CASES'
inspect fifo.type|2|orv-typeobjects: fifo.type: cannot read: not a regular file (a FIFO, socket or device)
check fifo.type|2|orv-typeobjects: fifo.type: cannot read: not a regular file (a FIFO, socket or device)
inspect /dev/zero|2|orv-typeobjects: /dev/zero: cannot read: not a regular file (a FIFO, socket or device)
check --json /dev/zero|2|orv-typeobjects: /dev/zero: cannot read: not a regular file (a FIFO, socket or device)
inspect dir|2|orv-typeobjects: dir: cannot read: is a directory
query fifo-dir FcTypeObject --name x|2|orv-typeobjects: fifo-dir/FcTypeObject.type: cannot read: not a regular file
query loop-dir FcTypeObject --name x|2|orv-typeobjects: loop-dir/FcTypeObject.type: cannot read: Too many levels of symbolic links
query "$long" FcTypeObject --name x|2|: File name too long
query "dir/$long" FcTypeObject --name x|2|: File name too long
inspect "dir/$long.type"|2|.type: cannot read: File name too long
check "dir/$long"|2|: cannot read: File name too long
CASES

# A query that cannot read its class file prints no answer: "no match" would be a wrong one.
run query fifo-dir FcTypeObject --name x --json
expect_rc 2
[ ! -s out ] || fail "query printed an answer for a class file it could not read"

# The same in one run with good files: each bad path reported, the good one still checked.
run check fifo.type dir/FcTypeObject.type /dev/zero
expect_rc 2
expect_out "dir/FcTypeObject.type: clean"
expect_err_lines 2

# A file of mode 0000 (root reads it anyway, so only for other users).
if [ "$(id -u)" -ne 0 ]; then
  mkdir locked
  cp dir/FcTypeObject.type locked/
  chmod 000 locked/FcTypeObject.type
  run query locked FcTypeObject --name x
  expect_rc 2
  expect_err "locked/FcTypeObject.type: cannot read: Permission denied"
  expect_err_lines 1
  run check locked
  expect_rc 2
  expect_err "locked/FcTypeObject.type: cannot read: Permission denied"
  chmod 600 locked/FcTypeObject.type
fi

# A directory whose entries include a loop of links and a dangling link: each reported on its
# own line, the good file checked, exit 2.
mkdir links
cp dir/FcTypeObject.type links/
ln -s b.type links/a.type
ln -s a.type links/b.type
ln -s nowhere.type links/dangling.type
mkdir links/sub.type  # a directory named like a class file: a finding (it once went unseen)
run check links
expect_rc 2
expect_out "links/FcTypeObject.type: clean"
expect_out "links/sub.type: a directory where a class file belongs"
expect_out "checked 5 files: 1 clean, 1 with findings (1 finding), 3 unreadable"
grep -q "cannot read" out && fail "check said an unreadable entry on standard output too"
expect_err "links/a.type: cannot read: Too many levels of symbolic links"
expect_err "links/b.type: cannot read: Too many levels of symbolic links"
expect_err "links/dangling.type: cannot read: No such file or directory"
expect_err_lines 3
run check --json links
expect_rc 2
mv out links.json
[ "$(json_get links.json files 0 clean)" = true ] || fail "check --json: FcTypeObject.type"
[ "$(json_get links.json files 1 findings 0 kind)" = unreadable ] || fail "check --json: a.type"
[ "$(json_get links.json files 4 findings 0 kind)" = not-a-file ] || fail "check --json: sub.type"

# A file whose read fails: /proc/self/mem is a regular file of size 0 whose first byte the
# reading process cannot read (EIO). import says it cannot read it, and writes nothing.
if [[ "$(head -c 1 /proc/self/mem 2>&1 >/dev/null)" == *"Input/output error"* ]]; then
  run import /proc/self/mem -o mem.type
  expect_rc 2
  expect_err "orv-typeobjects: /proc/self/mem: cannot read: Input/output error"
  expect_err_lines 1
  [ ! -e mem.type ] || fail "import wrote a file from a document it could not read"
fi

# export reads a class file twice (as the library reads it, then to compare it with the library's
# rewrite): a rewind that fails is a read error (exit 2), never a difference "at byte 0". The seek
# back fails through a preloaded library (the sanitizers' runtime then does not come first).
[ -n "${ORV_FAILING_REWIND:-}" ] || fail "ORV_FAILING_REWIND names no library"
cp dir/FcPumpType.type pumps.rewind-fails
LD_PRELOAD="$ORV_FAILING_REWIND" ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" \
  run export pumps.rewind-fails -o pumps.json
expect_rc 2
expect_err_lines 1
expect_err "orv-typeobjects: pumps.rewind-fails: cannot read: the second pass over the file failed"
[ ! -e pumps.json ] || fail "export wrote a document of a file it could not read again"

# A 1 GiB sparse file reads as damaged at its first bytes, without reading the rest: the peak
# memory stays far below the file's size (a generous bound, sanitizers included).
truncate -s 1G sparse.type
for command in check inspect; do
  peak_kb="$(python3 - "$tool" "$command" sparse.type <<'PY'
import resource, subprocess, sys
with open("out", "wb") as out, open("err", "wb") as err:
    code = subprocess.run(sys.argv[1:], stdout=out, stderr=err, timeout=60).returncode
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss if code == 1 else -code)
PY
)"
  ((peak_kb > 0)) || fail "$command of a sparse file: exit $((-peak_kb)), expected 1"
  ((peak_kb < 300 * 1024)) || fail "$command of a 1 GiB sparse file: peak $peak_kb KB"
  grep -qF "sparse.type: damaged header: not a type-object file" out err ||
    fail "$command of a sparse file: no damaged header"
done
echo PASS
