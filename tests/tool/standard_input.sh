# Standard input and pipes: "-" is standard input for import, inspect, export, diff, check and
# ifc-import, and standard output for the -o of import and ifc-export; a pipe the shell hands over (/dev/stdin, <(...)) reads like
# "-". Each gives what the same command gives for the file itself. Other FIFOs are refused without
# waiting (hostile.sh).
source "$(dirname "$0")/lib.sh"
make_sample dir
pumps=dir/FcPumpType.type
run export "$pumps" -o pumps.json
expect_rc 0
run inspect "$pumps"
mv out inspect.txt
run export --no-class "$pumps"
mv out noclass.json

# Class files from a pipe (each run's standard input is a pipe: < <(cat ...)), and from a file
# redirected into standard input.
run inspect - < <(cat "$pumps")
expect_rc 0
expect_out "== - ($(size_of "$pumps") bytes)"
diff <(tail -n +2 inspect.txt) <(tail -n +2 out) >/dev/null || fail "inspect - differs from inspect"
run export - < <(cat "$pumps")
expect_rc 0
cmp -s out noclass.json || fail "export - is not export --no-class of the file"
run export - <"$pumps"
expect_rc 0
cmp -s out noclass.json || fail "export - from a redirected file"
run check - < <(cat "$pumps")
expect_rc 0
expect_out "-: clean"
run check <(cat "$pumps")
expect_rc 0  # a pipe's name names no class: not judged
run check - < <(head -c 100 "$pumps")
expect_rc 1
expect_out "-: damaged"
run diff <(cat "$pumps") "$pumps"
expect_rc 0
run diff - "$pumps" < <(cat dir/FcValveType.type)
expect_rc 1
[ -s out ] || fail "diff of two different class files printed nothing"
run diff - - <"$pumps"
expect_rc 2
expect_err "orv-typeobjects: -: named twice, and standard input can be read once (give - for one of the files)"

# Documents from a pipe, and a class file to standard output.
mkdir from-pipe from-stdin from-fd
run import - -o from-pipe/FcPumpType.type < <(cat pumps.json)
expect_rc 0
expect_out "wrote from-pipe/FcPumpType.type: 6 type objects, 6 counts"
run import /dev/stdin -o from-stdin < <(cat pumps.json)
expect_rc 0
run import <(cat pumps.json) -o from-fd
expect_rc 0
for file in from-pipe/FcPumpType.type from-stdin/FcPumpType.type from-fd/FcPumpType.type; do
  cmp -s "$file" "$pumps" || fail "$file: not the class file its document came from"
done
run import pumps.json -o -
expect_rc 0
cmp -s out "$pumps" || fail "import -o -: not the class file on standard output"
run import - -o - < <(cat pumps.json)
expect_rc 0
cmp -s out "$pumps" || fail "import - -o -: not the class file on standard output"
run import - - -o from-pipe <pumps.json
expect_rc 2
expect_err_lines 1
run import pumps.json pumps.json -o -
expect_rc 2
expect_err "orv-typeobjects: import: -: standard output takes one document (see orv-typeobjects import --help)"

# A document that breaks off on the pipe is refused, and writes nothing.
run import - -o cut.type < <(head -c 500 pumps.json)
expect_rc 1
expect_err_lines 1
[ ! -e cut.type ] || fail "a document cut short wrote a file"

# IFC files through pipes: ifc-export -o - writes the file to standard output and nothing else, and
# ifc-import reads "-" and a pipe handed over as it reads the file, never a file named "-".
run ifc-export dir -o pumps.ifc
expect_rc 0
run ifc-export dir -o -
expect_rc 0
cmp -s out pumps.ifc || fail "ifc-export -o -: not the IFC file on standard output"
[ ! -e ./- ] || fail "ifc-export -o - wrote a file named -"
: >./-  # planted: "-" is standard input, not this file
mkdir ifc-file ifc-pipe ifc-fd
run ifc-import pumps.ifc -o ifc-file
expect_rc 0
run ifc-import - -o ifc-pipe < <(cat pumps.ifc)
expect_rc 0
run ifc-import <(cat pumps.ifc) -o ifc-fd
expect_rc 0
for file in ifc-file/*.type; do
  cmp -s "$file" "ifc-pipe/${file#ifc-file/}" || fail "ifc-import -: $file differs"
  cmp -s "$file" "ifc-fd/${file#ifc-file/}" || fail "ifc-import <(...): $file differs"
done
echo PASS
