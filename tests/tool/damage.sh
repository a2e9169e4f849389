# Damaged copies of a good class file, as a table of {damage, expected outcome}: check's exit code
# and key line, and inspect's one error line. Random damage uses fixed seeds, so a failure replays.
source "$(dirname "$0")/lib.sh"
make_sample good
good=good/FcPipeSegmentType.type
size=$(size_of "$good")
counts=$((12 + 24 * 19))     # the file's counts section: N, version, 19 entries
counts_at=$((size - counts))

# Each damage turns the copy $1 into a damaged file.
truncate_in_counts() { truncate -s $((size - 5)) "$1"; }
truncate_in_n() { truncate -s $((counts_at + 3)) "$1"; }
truncate_in_graph() { truncate -s 500 "$1"; }
truncate_in_header() { truncate -s 10 "$1"; }
empty() { truncate -s 0 "$1"; }
bad_magic() { put_bytes "$1" 0 58; }
future_version() { put_bytes "$1" 4 09; }
bytes_after() { printf 'xyz' >>"$1"; }
duplicate_key() { put_bytes "$1" "$counts_at" 14; tail -c 24 "$good" >>"$1"; }
zero_count() { put_bytes "$1" $((size - 8)) 00 00 00 00 00 00 00 00; }
count_without_type_object() { put_bytes "$1" $((size - 9)) EE; }
no_content_header() { put_bytes "$1" 8 09 82 F1 77 D5 33 B4 42 B3 06 CF 7F C3 07 DC 86; }
unknown_header() { put_bytes "$1" 8 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10; }
counts_without_graph() { { head -c 24 "$good"; tail -c "$counts" "$good"; } >"$1.new"; mv "$1.new" "$1"; }
wrong_class() { cp good/FcDuctSegmentType.type "$1"; }
random_after_header() { { head -c 24 "$good"; random_bytes 11 400; } >"$1.new"; mv "$1.new" "$1"; }
random_file() { random_bytes 23 300 >"$1"; }

# damage | check exit | check's key line | inspect's error line ("-": none)
while IFS='|' read -r damage code line error; do
  mkdir -p "case/$damage"
  file="case/$damage/FcPipeSegmentType.type"
  cp "$good" "$file"
  "$damage" "$file"
  run check "$file"
  [ "$rc" -eq "$code" ] || fail "$damage: check exit $rc, expected $code"
  grep -qF -- "$line" out || fail "$damage: check lacks: $line"
  run inspect "$file"
  if [ "$error" = - ]; then
    expect_err_lines 0
  else
    expect_rc 1
    expect_err_lines 1
    expect_err "orv-typeobjects: $file: $error"
  fi
done <<'CASES'
truncate_in_counts|1|damaged counts section: Failed to read 8 bytes from input stream! Read 3 (in entry 19 of 19)|damaged counts section:
truncate_in_n|1|damaged counts section: Failed to read 8 bytes from input stream! Read 3 (in the entry count)|damaged counts section:
truncate_in_graph|1|damaged object graph: unexpected end of data|damaged object graph:
truncate_in_header|1|damaged header: unexpected end of data|damaged header:
empty|1|damaged header: You have got an empty file without header|damaged header:
bad_magic|1|damaged header: not a type-object file|damaged header:
future_version|1|damaged header: format version 9 is not supported|damaged header:
bytes_after|1|3 bytes follow the counts section (the reader ignores them)|-
duplicate_key|1|is stored twice in the counts section (the reader keeps the first count)|-
zero_count|1|usage count of {6F1C2A01-2B7E-4A10-9C41-5E7703D20113} is 0|-
count_without_type_object|1|usage count 9 of {6F1C2A01-2B7E-4A10-9C41-5E7703D201EE} has no type object|-
count_without_type_object|1|type object {6F1C2A01-2B7E-4A10-9C41-5E7703D20113} (Copper pipe 54 mm) has no count|-
no_content_header|0|FcPipeSegmentType.type: clean|-
unknown_header|0|FcPipeSegmentType.type: clean|-
counts_without_graph|1|damaged object graph: a counts section follows the header but no object graph|damaged object graph:
wrong_class|1|(Rectangular duct 200x100) is a FcDuctSegmentType, not a FcPipeSegmentType|-
random_after_header|1|damaged object graph:|damaged object graph:
random_file|1|damaged header: not a type-object file|damaged header:
CASES

# What inspect says of the header kinds that check accepts.
run inspect case/no_content_header/FcPipeSegmentType.type
expect_out "header:       no-content file {77F18209-33D5-42B4-B306-CF7FC307DC86}"
run inspect case/unknown_header/FcPipeSegmentType.type
expect_out "header:       unknown file kind {04030201-0605-0807-090A-0B0C0D0E0F10}"
expect_out "Steel pipe DN50"

# One flipped byte anywhere, 60 seeded cases: a clean file, or findings; never a crash.
RANDOM=5
for ((i = 0; i < 60; i++)); do
  offset=$((RANDOM % size))
  printf -v value %02x $((RANDOM % 256))  # not in a subshell, which would reseed RANDOM
  cp "$good" flipped.type
  put_bytes flipped.type "$offset" "$value"
  run check flipped.type
  ((rc <= 1)) || fail "byte $offset set to $value: check exit $rc"
  run inspect --json flipped.type
  json_get out command >/dev/null
done
echo PASS
