# A fresh sample: a clean check, the inspect view of its files, and sample's refusal to overwrite.
source "$(dirname "$0")/lib.sh"

run sample dir
expect_rc 0
expect_out "FcPipeSegmentType.type: 19 type objects"
expect_err_lines 0

run check dir
expect_rc 0
expect_out "checked 4 files: 4 clean, 0 with findings (0 findings)"
expect_err_lines 0

run inspect dir/FcPipeSegmentType.type dir/FcTypeProduct.type
expect_rc 0
expect_out "header:       counted type-object file {DDCBB8C0-5843-4DFD-9D03-9AF9C368D443}"
expect_out "shape:        graph and counts"
expect_out "entities:     FcPipeSegmentType 19"
expect_out "Steel pipe DN50"
expect_out "shape:        header only"
expect_err_lines 0

# A second sample into the same directory would replace the files: refused, nothing changed.
cp dir/FcPipeSegmentType.type before.type
run sample dir
expect_rc 2
expect_err "dir: already holds type-object files"
cmp -s before.type dir/FcPipeSegmentType.type || fail "sample changed an existing file"
echo PASS
