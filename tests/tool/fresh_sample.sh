# A fresh sample: a clean check, the inspect view of its files, and sample's refusal to overwrite.
source "$(dirname "$0")/lib.sh"

run sample dir
expect_rc 0
expect_out "FcPipeSegmentType.type: 19 type objects"
expect_out "FcValveType.type: 11 type objects, 59 usages"
expect_out "FcPumpType.type: 6 type objects, 30 usages"
expect_err_lines 0

run check dir
expect_rc 0
expect_out "checked 6 files: 6 clean, 0 with findings (0 findings)"
expect_err_lines 0

run inspect dir/FcPipeSegmentType.type dir/FcTypeProduct.type
expect_rc 0
expect_out "header:       counted type-object file {DDCBB8C0-5843-4DFD-9D03-9AF9C368D443}"
expect_out "shape:        graph and counts"
expect_out "entities:     FcPipeSegmentType 19"
expect_out "Steel pipe DN50"
expect_out "shape:        header only"
expect_err_lines 0

run inspect dir/FcValveType.type dir/FcPumpType.type
expect_rc 0
expect_out "entities:     FcValveType 11"
expect_out "FcValveType               8  Gate valve DN80 PN16"
expect_out "entities:     FcPumpType 6"
expect_out "FcPumpType                6  Inline pump 50-160"
expect_err_lines 0

# A second sample into the same directory would replace the files: refused, nothing changed.
cp dir/FcPipeSegmentType.type before.type
run sample dir
expect_rc 2
expect_err "dir: already holds type-object files"
cmp -s before.type dir/FcPipeSegmentType.type || fail "sample changed an existing file"
echo PASS
