# --json prints one document that parses, with the documented keys.
source "$(dirname "$0")/lib.sh"
make_sample dir

run inspect --json dir/FcDuctSegmentType.type dir/FcTypeProduct.type
expect_rc 0
mv out inspect.json
[ "$(json_get inspect.json command)" = inspect ] || fail "inspect: command"
[ "$(json_get inspect.json files 0 header kind)" = counted ] || fail "inspect: header kind"
[ "$(json_get inspect.json files 0 shape)" = graph-and-counts ] || fail "inspect: shape"
[ "$(json_get inspect.json files 0 entities FcDuctSegmentType)" = 10 ] || fail "inspect: totals"
[ "$(json_get inspect.json files 0 typeObjects 0 class)" = FcDuctSegmentType ] || fail "class"
[ "$(json_get inspect.json files 0 typeObjects 0 name)" = "Rectangular duct 200x100" ] ||
  fail "inspect: name"
json_get inspect.json files 0 typeObjects 0 guid >/dev/null
[ "$(json_get inspect.json files 0 typeObjects 0 count)" -ge 1 ] || fail "inspect: count"
[ "$(json_get inspect.json files 0 counts entries)" = 10 ] || fail "inspect: count entries"
[ "$(json_get inspect.json files 0 error)" = null ] || fail "inspect: error"
[ "$(json_get inspect.json files 1 shape)" = header-only ] || fail "inspect: header only"

# A match in JSON: every field of its class under its key.
run query dir FcPumpType --name "Inline pump 65-200" --json
expect_rc 0
mv out pump.json
[ "$(json_get pump.json match class)" = FcPumpType ] || fail "query: class"
[ "$(json_get pump.json match flowRate)" = 40.0 ] || fail "query: flowRate"
[ "$(json_get pump.json match head)" = 20.0 ] || fail "query: head"
[ "$(json_get pump.json match propertySets 1 name)" = "Heating water" ] || fail "query: sets"
run inspect --json dir/FcValveType.type
mv out valves.json
[ "$(json_get valves.json files 0 entities FcValveType)" = 11 ] || fail "inspect: valve totals"
[ "$(json_get valves.json files 0 typeObjects 10 name)" = "Butterfly valve DN200 PN16" ] ||
  fail "inspect: valve name"

# Findings in JSON: a zero count (the last count of the file) and a missing file.
cp dir/FcTypeObject.type zero.type
put_bytes zero.type $(($(size_of zero.type) - 8)) 00 00 00 00 00 00 00 00
run check --json zero.type nope.type
expect_rc 2
mv out check.json
[ "$(json_get check.json clean)" = false ] || fail "check: clean"
kinds="$(json_get check.json files 0 findings)"
grep -q '"zero-count"' <<<"$kinds" || fail "check: no zero-count finding in $kinds"
[ "$(json_get check.json files 1 findings 0 kind)" = unreadable ] || fail "check: unreadable"
echo PASS
