# A read that fails is said as what it is, once: "cannot read: Input/output error", exit 2. The
# tool once called EIO on the first byte "an empty file without header" (the library's peek takes
# it for the file's end) and EIO part way "Input/output error: Input/output error".
source "$(dirname "$0")/lib.sh"
make_sample dir

# expect_read_error DIR FILE: every command that reads FILE (a class file in DIR) says so.
expect_read_error() {
  local directory="$1" file="$2" args
  while IFS= read -r args; do
    eval "run $args"
    expect_rc 2
    expect_err_lines 1
    expect_err "orv-typeobjects: $file: cannot read: Input/output error"
    grep -q "empty file\|damaged" out && fail "$args: a read error passed for damage"
  done <<CASES
check $file
check $directory
check --json $file
inspect $file
inspect --json $file
export $file
query $directory FcPipeSegmentType --name x
diff $file dir/FcPipeSegmentType.type
CASES
}

# /proc/self/mem, linked as a class file: a regular file of size 0 whose first byte the reading
# process cannot read (EIO). Needs no privilege.
if [[ "$(head -c 1 /proc/self/mem 2>&1 >/dev/null)" == *"Input/output error"* ]]; then
  mkdir mem
  ln -s /proc/self/mem mem/FcPipeSegmentType.type
  expect_read_error mem mem/FcPipeSegmentType.type
else
  echo "skipped /proc/self/mem: its first byte reads here"
fi

# A FUSE file system whose reads fail from a given byte on: at the first byte, in the object
# graph, in the counts section. Root only, with /dev/fuse and Debian's python3-fusepy.
if [ "$(id -u)" -ne 0 ] || [ ! -c /dev/fuse ] || ! /usr/bin/python3 -c "import fusepy" 2>/dev/null; then
  echo "skipped the failing FUSE file system: needs root, /dev/fuse and python3-fusepy"
  echo PASS
  exit 0
fi
mkdir source
cp dir/FcPipeSegmentType.type source/
size="$(size_of source/FcPipeSegmentType.type)"
daemon=""
stop_fs() {
  mountpoint -q failing && umount failing
  [ -n "$daemon" ] && wait "$daemon" 2>/dev/null
  daemon=""
}
trap stop_fs EXIT
for fail_at in 0 1000 $((size - 10)); do
  mkdir -p failing
  /usr/bin/python3 "$here/failing_fs.py" source failing "$fail_at" 2>fs.log &
  daemon=$!
  for _ in $(seq 50); do
    mountpoint -q failing && break
    sleep 0.1
  done
  mountpoint -q failing || fail "the FUSE file system did not mount: $(cat fs.log)"
  expect_read_error failing failing/FcPipeSegmentType.type
  stop_fs
done
echo PASS
