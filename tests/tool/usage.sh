# Usage errors and what misled: each said once, on standard error, in one line that says what is
# wrong and what to do, pointing to the help of the command concerned. --help and --version.
source "$(dirname "$0")/lib.sh"
make_sample dir
"$tool" export dir/FcPumpType.type -o pumps.json >/dev/null 2>&1 || fail "export failed"

commands="sample, inspect, check, query, diff, merge, export, import, purge, schema, ifc-export, ifc-import"
nodir="the directory nodir does not exist (make it first)"
# args | exit | the line on standard error, exactly
while IFS='|' read -r args code expected; do
  eval "run $args"
  [ "$rc" -eq "$code" ] || fail "$args: exit $rc, expected $code"
  expected="${expected//\$commands/$commands}"
  expect_err_line "orv-typeobjects: ${expected//\$nodir/$nodir}"
done <<'CASES'
|2|give a command: $commands (see orv-typeobjects --help)
bogus|2|unknown command bogus; the commands: $commands (see orv-typeobjects --help)
chek dir|2|unknown command chek; did you mean check? (see orv-typeobjects --help)
--bogus|2|unknown option --bogus (see orv-typeobjects --help)
--bogus check dir|2|unknown option --bogus (see orv-typeobjects --help)
check --bogus dir|2|check: unknown option --bogus (see orv-typeobjects check --help)
check --jsno dir|2|check: unknown option --jsno; did you mean --json? (see orv-typeobjects check --help)
query dir FcPipeSegmentType --nmae x|2|query: unknown option --nmae; did you mean --name? (see orv-typeobjects query --help)
query dir FcPipeSegmentType --nmae=x|2|query: unknown option --nmae; did you mean --name? (see orv-typeobjects query --help)
query dir FcPipeSegmentType --name x extra|2|query: unexpected argument extra (see orv-typeobjects query --help)
inspect --json|2|inspect: FILE is required (see orv-typeobjects inspect --help)
check|2|check: PATH is required (see orv-typeobjects check --help)
sample|2|sample: DIR is required (see orv-typeobjects sample --help)
check nope|2|nope: cannot read: No such file or directory
diff dir nope|2|nope: cannot read: No such file or directory
diff nope dir/FcPumpType.type|2|nope: cannot read: No such file or directory
diff dir dir/FcPumpType.type|2|diff: give two class files or two directories, not one of each (see orv-typeobjects diff --help)
export dir|2|export: give -o DIR, an existing directory, to export more than one file (see orv-typeobjects export --help)
export dir/FcPumpType.type -o nodir/pumps.json|2|cannot write nodir/pumps.json: $nodir
export dir/FcPumpType.type -o pumps.json/pumps.json|2|cannot write pumps.json/pumps.json: pumps.json is not a directory
import pumps.json -o nodir/FcPumpType.type|2|cannot write nodir/FcPumpType.type: $nodir
merge dir/FcPumpType.type dir/FcPumpType.type dir/FcPumpType.type -o nodir/FcPumpType.type|2|cannot write nodir/FcPumpType.type: $nodir
import dir/FcPumpType.type -o FcPumpType.type|1|dir/FcPumpType.type: a class file, not its text form (export writes that: orv-typeobjects export dir/FcPumpType.type -o FILE.json)
CASES
[ ! -e nodir ] || fail "a command made the missing directory"
[ ! -e FcPumpType.type ] || fail "import wrote a class file given for its text form"

# check of a path that is not there: its line once, on standard error, and no finding for it.
run check nope
expect_out "checked 1 file: 0 clean, 0 with findings (0 findings), 1 unreadable"

for command in "" sample inspect check query diff merge export import purge schema; do
  run $command --help
  expect_rc 0
  expect_out "Usage: orv-typeobjects"
done
run --version
expect_rc 0
[ -n "${ORV_VERSION:-}" ] || fail "ORV_VERSION (the project's version) is not set"
[ "$(cat out)" = "orv-typeobjects $ORV_VERSION" ] || fail "--version printed: $(cat out)"

# A missing file or directory is a path that cannot be read: exit 2, with the other paths done.
run check dir/FcTypeObject.type missing.type missing-dir/
expect_rc 2
expect_out "dir/FcTypeObject.type: clean"
expect_err "orv-typeobjects: missing.type: cannot read: No such file or directory"
expect_err "orv-typeobjects: missing-dir/: cannot read: No such file or directory"
run inspect missing.type
expect_rc 2
expect_err_lines 1

# A type object without a usage count is "no count" in every output (null in JSON): its count's
# GUID changed, so that the count belongs to no type object.
mkdir uncounted
cp dir/FcPipeSegmentType.type uncounted/
put_bytes uncounted/FcPipeSegmentType.type $(($(size_of dir/FcPipeSegmentType.type) - 9)) EE
copper='{6F1C2A01-2B7E-4A10-9C41-5E7703D20113}'
run inspect uncounted/FcPipeSegmentType.type
expect_out "  $copper  FcPipeSegmentType  no count  Copper pipe 54 mm"
run query uncounted FcPipeSegmentType --name "Copper pipe 54 mm"
expect_out "$copper  FcPipeSegmentType  no count  Copper pipe 54 mm"
run query uncounted FcPipeSegmentType --name "Copper pipe 54 mm" --json
mv out query.json
[ "$(json_get query.json match count)" = null ] || fail "query --json: a count for no count"
run check uncounted
expect_out "type object $copper (Copper pipe 54 mm) has no count"
run diff dir/FcPipeSegmentType.type uncounted/FcPipeSegmentType.type
expect_out "count $copper \"Copper pipe 54 mm\": 9 -> no count"
echo PASS
