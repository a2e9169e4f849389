# check lists the temporary files that interrupted saves left in a directory (saveFile's own name
# pattern), as findings that make the exit status 1; the save lock's file is no finding.
source "$(dirname "$0")/lib.sh"
make_sample dir
[ -f dir/.orv-save.lock ] || fail "sample's saves left no lock file"

run check dir
expect_rc 0
expect_out "checked 6 files: 6 clean, 0 with findings (0 findings)"

leftover="FcPipeSegmentType.type.0123456789abcdef.orv-tmp"
head -c 100 dir/FcPipeSegmentType.type >"dir/$leftover"
: >dir/FcPipeSegmentType.type.tmp-1234-0  # an older save's name: not this pattern
run check dir
expect_rc 1
expect_out "dir/$leftover: leftover temporary file of an interrupted save (100 bytes); remove it when no save is running"
expect_out "checked 7 files: 6 clean, 1 with findings (1 finding)"
expect_err_lines 0
grep -q "tmp-1234-0" out && fail "a name of another pattern was listed"

run check --json dir
expect_rc 1
mv out check.json
[ "$(json_get check.json clean)" = false ] || fail "check: clean"
[ "$(json_get check.json files 6 path)" = "dir/$leftover" ] || fail "check: leftover path"
[ "$(json_get check.json files 6 findings 0 kind)" = leftover-temporary ] || fail "check: kind"

# A file given by name is checked as a class file, never as a leftover.
run check dir/FcPipeSegmentType.type
expect_rc 0
echo PASS
