# query finds, through the library, what inspect lists; no match exits 1; bad arguments exit 2.
source "$(dirname "$0")/lib.sh"
make_sample dir

run inspect --json dir/FcPipeSegmentType.type
mv out inspect.json
guid="$(json_get inspect.json files 0 typeObjects 5 guid)"
name="$(json_get inspect.json files 0 typeObjects 5 name)"
count="$(json_get inspect.json files 0 typeObjects 5 count)"

run query dir FcPipeSegmentType --guid "$guid"
expect_rc 0
expect_out "$guid  FcPipeSegmentType  count $count  $name"
expect_out "property set Steel pipe:"

run query dir FcPipeSegmentType --name "$name" --json
expect_rc 0
mv out query.json
[ "$(json_get query.json match guid)" = "$guid" ] || fail "query by name: another GUID"

# Lower case and without braces is the same GUID.
bare="$(tr 'A-F' 'a-f' <<<"${guid:1:36}")"
run query dir FcPipeSegmentType --guid "$bare"
expect_rc 0

# The right name in the wrong class: the class decides the file.
run query dir FcDuctSegmentType --name "$name"
expect_rc 1
expect_out "no FcDuctSegmentType with name \"$name\" in dir"

# Criteria combine with AND: the number fields of the class, from the entity table, and the name
# and GUID; one that fails is enough for no match.
run query dir FcPipeSegmentType --nominalDiameter 50
expect_rc 0
expect_out "$guid  FcPipeSegmentType  count $count  $name"
expect_out "  nominalDiameter: 50.0"
run query dir FcPipeSegmentType --name "$name" --guid "$guid" --nominalDiameter 50 --json
expect_rc 0
mv out query.json
[ "$(json_get query.json match nominalDiameter)" = 50.0 ] || fail "query by all: nominalDiameter"
run query dir FcPipeSegmentType --name "$name" --nominalDiameter 51
expect_rc 1
expect_out "no FcPipeSegmentType with name \"$name\" and nominalDiameter 51.0 in dir"
run query dir FcPipeSegmentType --name a --guid "$guid"
expect_rc 1
expect_out "no FcPipeSegmentType with name \"a\" and GUID $guid in dir"
run query dir FcDuctSegmentType --width 300 --height 150
expect_rc 0
expect_out "FcDuctSegmentType  count 5  Rectangular duct 300x150"
expect_out "  width: 300.0"
expect_out "  height: 150.0"

# Name search: a part of the name, and either in any letter case; the last match in the file.
while IFS='|' read -r args expected; do
  eval "run query dir FcPipeSegmentType $args"
  if [ "${expected:0:3}" = "no " ]; then
    expect_rc 1
  else
    expect_rc 0
  fi
  [ "$(head -n 1 out)" = "$expected" ] || fail "query $args: $(head -n 1 out)"
done <<'CASES'
--name-contains DN5|{6F1C2A01-2B7E-4A10-9C41-5E7703D20106}  FcPipeSegmentType  count 7  Steel pipe DN50
--name-contains "pipe DN1"|{6F1C2A01-2B7E-4A10-9C41-5E7703D2010B}  FcPipeSegmentType  count 5  Steel pipe DN150
--name-contains copper|no FcPipeSegmentType with a name containing "copper" in dir
--name-contains copper --ignore-case|{6F1C2A01-2B7E-4A10-9C41-5E7703D20113}  FcPipeSegmentType  count 9  Copper pipe 54 mm
--name "STEEL PIPE DN50"|no FcPipeSegmentType with name "STEEL PIPE DN50" in dir
--name "STEEL PIPE DN50" --ignore-case|{6F1C2A01-2B7E-4A10-9C41-5E7703D20106}  FcPipeSegmentType  count 7  Steel pipe DN50
--name-contains "Steel pipe DN50 "|no FcPipeSegmentType with a name containing "Steel pipe DN50 " in dir
--name-contains pipe --nominalDiameter 50|{6F1C2A01-2B7E-4A10-9C41-5E7703D20106}  FcPipeSegmentType  count 7  Steel pipe DN50
--name-contains STEEL --ignore-case --name "Steel pipe DN20"|{6F1C2A01-2B7E-4A10-9C41-5E7703D20102}  FcPipeSegmentType  count 5  Steel pipe DN20
CASES

# The classes that came with the entity table: their own fields are criteria, and are printed.
run query dir FcValveType --nominalDiameter 80 --pressureRating 16
expect_rc 0
expect_out "FcValveType  count 8  Gate valve DN80 PN16"
expect_out "  nominalDiameter: 80.0"
expect_out "  pressureRating: 16.0"
expect_out "property set Flanged PN16: Connection=Flange; Standard=EN 1092-2;"
run query dir FcValveType --nominalDiameter 80 --pressureRating 25
expect_rc 1
expect_out "no FcValveType with nominalDiameter 80.0 and pressureRating 25.0 in dir"
run query dir FcPumpType --flowRate 2.5 --head 4
expect_rc 0
expect_out "FcPumpType  count 9  Circulator 25-40"
expect_out "  flowRate: 2.5"
expect_out "  head: 4.0"

# A class without a file has no type objects.
run query dir FcTypeProduct --name x
expect_rc 1
expect_out "no FcTypeProduct"

while IFS='|' read -r args expected; do
  eval "run $args"
  expect_rc 2
  expect_err "$expected"
  expect_err_lines 1
done <<'CASES'
query nope FcPipeSegmentType --name x|nope: no such directory
query dir FcPipe --name x|query: CLASS: FcPipe is no type-object class; the classes: FcTypeObject, FcTypeProduct, FcPipeSegmentType, FcDuctSegmentType, FcValveType, FcPumpType (see orv-typeobjects query --help)
query dir FcPipeSegmentTyp --name x|query: CLASS: FcPipeSegmentTyp is no type-object class; did you mean FcPipeSegmentType? (see orv-typeobjects query --help)
query dir FcPipeSegmentType --guid 123|--guid: not a GUID in registry notation: 123
query dir FcPipeSegmentType|query: give at least one criterion: --name, --name-contains, --guid or a number field of FcPipeSegmentType (--nominalDiameter) (see orv-typeobjects query --help)
query dir FcPipeSegmentType --guid 6F1C2A01-2B7E-4A10-9C41-5E7703D20106 --ignore-case|query: --ignore-case: it compares names: give --name or --name-contains as well
query dir FcPipeSegmentType --width 300|--width: FcPipeSegmentType has no field width (its number fields: --nominalDiameter)
query dir FcTypeObject --width 300|--width: FcTypeObject has no field width (it has no number fields)
query dir FcPumpType --nominalDiameter 50|--nominalDiameter: FcPumpType has no field nominalDiameter (its number fields: --flowRate, --head)
query dir FcDuctSegmentType --width wide|Could not convert: --width = wide
CASES
echo PASS
