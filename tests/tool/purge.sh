# purge removes type objects without usages (no count, or 0) and counts without a type object,
# saving through saveFile; a table of files, each checked afterwards. --dry-run changes nothing;
# a file purge cannot rewrite as it was read is left as it is.
source "$(dirname "$0")/lib.sh"
make_sample good
good=good/FcPipeSegmentType.type
size=$(size_of "$good")
counts_at=$((size - 12 - 24 * 19))  # the counts section: N, version, 19 entries of 24 bytes
copper42='{6F1C2A01-2B7E-4A10-9C41-5E7703D20112}'
copper54='{6F1C2A01-2B7E-4A10-9C41-5E7703D20113}'
orphan='{6F1C2A01-2B7E-4A10-9C41-5E7703D201EE}'

# Each turns the copy $1 of the good file into the case's file.
nothing() { :; }
# The counts of the last two entries (Copper pipe 42 mm and 54 mm) set to 0.
zero_counts() {
  put_bytes "$1" $((size - 24 - 8)) 00 00 00 00 00 00 00 00
  put_bytes "$1" $((size - 8)) 00 00 00 00 00 00 00 00
}
# A twentieth count, 9 usages of a GUID that no type object has (after the others, in order).
orphan_count() {
  put_bytes "$1" "$counts_at" 14
  tail -c 24 "$good" >>"$1"
  put_bytes "$1" $((size + 24 - 9)) EE
}
# The last count's GUID changed (Copper pipe 54 mm without a count, an orphan count), and
# Copper pipe 42 mm's count set to 0.
mixed() {
  put_bytes "$1" $((size - 9)) EE
  put_bytes "$1" $((size - 24 - 8)) 00 00 00 00 00 00 00 00
}

# case | lines purge prints (;-separated; "removed" becomes "would remove" with --dry-run) |
# type objects and counts left
while IFS='|' read -r case lines left; do
  mkdir -p "case/$case"
  file="case/$case/FcPipeSegmentType.type"
  cp "$good" "$file"
  "$case" "$file"
  cp "$file" before.type
  expected=""
  if [ -n "$lines" ]; then
    IFS=';' read -ra removals <<<"$lines"
    for removal in "${removals[@]}"; do
      expected+="$file: removed ${removal//\$copper42/$copper42}"$'\n'
    done
    expected="${expected//\$copper54/$copper54}"
    expected="${expected//\$orphan/$orphan}"
  fi

  run purge --dry-run "$file"
  expect_rc 0
  want="${expected//: removed /: would remove }"
  [ "$(grep -v '^would remove \|^nothing' out)" = "${want%$'\n'}" ] || fail "$case --dry-run printed other lines"
  cmp -s "$file" before.type || fail "$case: --dry-run changed the file"

  run purge "$file"
  expect_rc 0
  expect_err_lines 0
  [ "$(grep -v '^removed \|^nothing' out)" = "${expected%$'\n'}" ] || fail "$case: purge printed other lines"
  if [ -z "$lines" ]; then
    expect_out "nothing to remove (1 file read)"
    cmp -s "$file" before.type || fail "$case: a file with nothing to remove was rewritten"
  fi
  run check "$file"
  [ "$rc" -eq 0 ] || fail "$case: check after purge: exit $rc"
  run inspect "$file"
  expect_out "type objects: ${left% *}"
  expect_out "counts:       ${left#* } entries"
  run purge "$file"
  expect_out "nothing to remove (1 file read)"
done <<'CASES'
nothing||19 19
zero_counts|type object $copper42 (Copper pipe 42 mm): count 0;type object $copper54 (Copper pipe 54 mm): count 0|17 17
orphan_count|count 9 of $orphan: no type object|19 19
mixed|type object $copper42 (Copper pipe 42 mm): count 0;type object $copper54 (Copper pipe 54 mm): no count;count 9 of $orphan: no type object|17 17
CASES

# A directory: only the file that needs it is saved anew, the summary counts what was removed.
cp -r good dir
mixed dir/FcPipeSegmentType.type
cp dir/FcValveType.type valves.before
run purge dir
expect_rc 0
expect_out "dir/FcPipeSegmentType.type: removed count 9 of $orphan: no type object"
expect_out "removed 2 type objects and 1 count from 1 of 6 files read"
cmp -s dir/FcValveType.type valves.before || fail "purge rewrote a file with nothing to remove"
run check dir
expect_rc 0

# What purge leaves alone, saying why: a damaged file, one that the library would not write back
# as it was read (bytes after the counts), one that saveFile refuses (read-only).
while IFS='|' read -r case code expected; do
  file="$case.type"
  cp "$good" "$file"
  zero_counts "$file"
  case "$case" in
    damaged) truncate -s $((size - 5)) "$file" ;;
    bytes_after) printf 'xyz' >>"$file" ;;
    read_only) chmod 0444 "$file" ;;
  esac
  cp "$file" before.type
  run purge "$file"
  expect_rc "$code"
  expect_err_lines 1
  expect_err "orv-typeobjects: $expected"
  cmp -s "$file" before.type || fail "$case: purge changed the file"
done <<'CASES'
damaged|1|damaged.type: not purged: damaged counts section: Failed to read 8 bytes from input stream! Read 3 (in entry 19 of 19)
bytes_after|1|bytes_after.type: not purged: the library would not write it back as it is (it differs from the library's rewrite at byte 2007, in what follows the end of the library's rewrite)
read_only|2|cannot save read_only.type: the file is read-only
CASES
leftovers="$(find . -name '*.orv-tmp')"
[ -z "$leftovers" ] || fail "temporary files left: $leftovers"
echo PASS
