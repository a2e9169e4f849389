# diff A B: files or directories; exit 0 equal, 1 differ, 2 on an error; --json.
source "$(dirname "$0")/lib.sh"
make_sample old
make_sample new

run diff old new
expect_rc 0
[ ! -s out ] || fail "equal directories printed something"
run diff --json old/FcPumpType.type new/FcPumpType.type
expect_rc 0
[ "$(json_get out equal)" = true ] || fail "--json: equal"

# One name, one count and one number changed through the text form; a class file only in one.
run export new/FcPipeSegmentType.type -o pipes.json
sed -i 's/"Steel pipe DN50"/"Steel pipe DN 50"/
        s/\("guid": "{6F1C2A01-2B7E-4A10-9C41-5E7703D20106}", "count": \)7/\19/
        s/"nominalDiameter": 65.0/"nominalDiameter": 66.0/' pipes.json
run import pipes.json -o new/FcPipeSegmentType.type --replace
expect_rc 0
rm new/FcPumpType.type
run diff old new
expect_rc 1
expect_out 'FcPipeSegmentType.type: changed {6F1C2A01-2B7E-4A10-9C41-5E7703D20106} "Steel pipe DN 50": name "Steel pipe DN50" -> "Steel pipe DN 50"'
expect_out 'FcPipeSegmentType.type: changed {6F1C2A01-2B7E-4A10-9C41-5E7703D20107} "Steel pipe DN65": nominalDiameter 65.0 -> 66.0'
expect_out 'FcPipeSegmentType.type: count {6F1C2A01-2B7E-4A10-9C41-5E7703D20106} "Steel pipe DN 50": 7 -> 9'
expect_out 'FcPumpType.type: only in old'
[ "$(wc -l <out)" -eq 4 ] || fail "diff printed more than the four differences"

run diff --json old new
expect_rc 1
mv out diff.json
[ "$(json_get diff.json equal)" = false ] || fail "--json: not equal"
[ "$(json_get diff.json files 0 name)" = FcPipeSegmentType.type ] || fail "--json: name"
[ "$(json_get diff.json files 0 changed 0 fields 0 field)" = name ] || fail "--json: field"
[ "$(json_get diff.json files 0 changed 0 fields 0 old)" = "Steel pipe DN50" ] || fail "--json: old"
[ "$(json_get diff.json files 0 counts 0 new)" = 9 ] || fail "--json: count"
[ "$(json_get diff.json files 1 name)" = FcPumpType.type ] || fail "--json: only in old"
[ "$(json_get diff.json files 1 new)" = null ] || fail "--json: only in old has no new"

# Errors: exit 2, whatever else differs.
run diff old new/FcValveType.type
expect_rc 2
expect_err "give two class files or two directories"
run diff old/FcValveType.type missing.type
expect_rc 2
expect_err "missing.type: cannot read: No such file or directory"
head -c 100 old/FcValveType.type >cut.type
run diff old/FcValveType.type cut.type
expect_rc 2
expect_err "cut.type: damaged object graph"

# 40,000 type objects that share one property set of 40,000 properties, in two files: the set is
# compared once, not written out and compared once for each type object (which made this a hang).
mkdir shared-old shared-new
shared_set_document 40000 >shared.json
run import shared.json -o shared-old/FcPumpType.type
expect_rc 0
sed 's/"{6F1C2A05-0000-4000-8000-000000000002}", "name": "Pump"/&" 2"/; s/"Pump"" 2"/"Pump 2"/' \
  shared.json >renamed.json
run import renamed.json -o shared-new/FcPumpType.type
expect_rc 0
run diff shared-old shared-old
expect_rc 0
run diff shared-old shared-new
expect_rc 1
expect_out 'FcPumpType.type: changed {6F1C2A05-0000-4000-8000-000000000002} "Pump 2": name "Pump" -> "Pump 2"'
[ "$(wc -l <out)" -eq 1 ] || fail "more than the one renamed type object differs"
echo PASS
