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
