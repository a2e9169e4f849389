# export, import and schema: every file the library writes (the golden files, the sample, seeded
# random files with shared property sets, zero counts and counts without a type object) goes to
# JSON that the published schema accepts and back to the same bytes, and its JSON back to the
# same JSON; what is not lossless or not valid is refused in one line, writing nothing.
source "$(dirname "$0")/lib.sh"
testdata="$here/../../testdata"
schema="$here/../../docs/typeobjects.schema.json"

# The committed schema is what the entity table gives.
run schema
expect_rc 0
cmp -s out "$schema" || fail "docs/typeobjects.schema.json is not what 'schema' prints: regenerate it"

# docs/text-form.md's example is what export writes of the golden file.
run export "$testdata/pipes_and_ducts.type"
expect_rc 0
sed -n '/^```json$/,/^```$/p' "$here/../../docs/text-form.md" | sed '1d;$d' >example.json
cmp -s out example.json || fail "docs/text-form.md's example is not what export writes: update it"

mkdir files
cp "$testdata/header_only.type" "$testdata/pipes_and_ducts.type" files/
make_sample sample
cp sample/*.type files/
[ -n "${ORV_RANDOM_CLASS_FILES:-}" ] || fail "ORV_RANDOM_CLASS_FILES names no helper"
"$ORV_RANDOM_CLASS_FILES" files 1 60 || fail "cannot write the random files"

# Round trips, each file on its own, through the tool as a user runs it.
mkdir json back again
for file in files/*.type; do
  name="$(basename "$file" .type)"
  run export "$file" -o "json/$name.json"
  expect_rc 0
  run import "json/$name.json" -o "back/$name.type" --allow-findings
  expect_rc 0
  cmp -s "$file" "back/$name.type" || fail "$name: export then import changed the bytes"
  run export "back/$name.type" -o "again/$name.json"
  expect_rc 0
  cmp -s "json/$name.json" "again/$name.json" || fail "$name: import then export changed the JSON"
done
[ "$(json_get json/FcPipeSegmentType.json class)" = FcPipeSegmentType ] || fail "class"
[ "$(json_get json/random-1.json class)" = null ] || fail "no class for a file of another name"
[ "$(json_get json/header_only.json shape)" = header-only ] || fail "header-only shape"

# Every export is valid under the published schema, checked by a standard validator.
python=""
for candidate in /usr/bin/python3 python3; do
  if "$candidate" -c 'import jsonschema' 2>/dev/null; then
    python="$candidate"
    break
  fi
done
[ -n "$python" ] || fail "python3 with jsonschema is needed (scripts/install-deps installs it)"
"$python" - "$schema" json/*.json >schema.out 2>&1 <<'EOF' || { cat schema.out; fail "schema"; }
import json, sys, jsonschema
schema = json.load(open(sys.argv[1], encoding="utf-8"))
jsonschema.Draft202012Validator.check_schema(schema)
validator = jsonschema.Draft202012Validator(schema)
bad = 0
for path in sys.argv[2:]:
    for error in list(validator.iter_errors(json.load(open(path, encoding="utf-8"))))[:3]:
        print(path, "/" + "/".join(map(str, error.absolute_path)), error.message[:200])
        bad += 1
sys.exit(1 if bad else 0)
EOF

# A directory at once: one document per class file, named after it; and back into a directory,
# each document to the file of the class it records.
mkdir all catalogue
run export sample -o all
expect_rc 0
[ "$(ls all | wc -l)" -eq 6 ] || fail "export of a directory: $(ls all)"
mkdir twice
run export sample/FcPumpType.type sample/../sample/FcPumpType.type -o twice --replace
expect_rc 2
expect_err "not exported: another file of that name was exported to twice/FcPumpType.json already"
run import all/*.json -o catalogue
expect_rc 0
for file in sample/*.type; do
  cmp -s "$file" "catalogue/$(basename "$file")" || fail "import into a directory: $file"
done
# A directory of documents stands for its *.json files.
mkdir from-directory
run import all -o from-directory
expect_rc 0
diff -r catalogue from-directory >/dev/null || fail "import DIR is not import DIR/*.json"
run import sample -o from-directory
expect_rc 2
expect_err "sample: no *.json files to import"

# Several documents, and the last one's target can never be written: nothing is written at all.
# The blocker at blocked/FcValveType.type | what the one line says of it.
while IFS='|' read -r make expected; do
  rm -rf blocked && mkdir blocked
  eval "$make"
  run import all -o blocked --replace
  expect_rc 2
  expect_err_lines 1
  expect_err "orv-typeobjects: blocked/FcValveType.type: $expected"
  [ "$(ls blocked)" = FcValveType.type ] || fail "$make: a refused import wrote: $(ls blocked)"
done <<'CASES'
mkdir blocked/FcValveType.type|is a directory, not a class file
mkfifo blocked/FcValveType.type|is not a regular file (a FIFO, socket or device)
cp sample/FcValveType.type blocked/ && chmod 444 blocked/FcValveType.type|is read-only
CASES

# Files the library reads but would not write as they are: refused unless --normalise.
cp sample/FcTypeObject.type twice.type
size="$(size_of twice.type)"
# The second count's key made the first's: the library keeps the first count of a key.
dd if=twice.type bs=1 skip=$((size - 120)) count=16 status=none |
  dd of=twice.type bs=1 seek=$((size - 96)) conv=notrunc status=none
cp sample/FcTypeObject.type trailing.type
printf 'x' >>trailing.type
cp "$testdata/header_only.type" nocontent.type
put_bytes nocontent.type 8 09 82 F1 77 D5 33 B4 42 B3 06 CF 7F C3 07 DC 86  # NoContentFileGuid
for file in twice.type trailing.type nocontent.type; do
  run export "$file"
  expect_rc 1
  expect_err_lines 1
  expect_err "$file: not exported: the library would not write it back as it is"
  [ ! -s out ] || fail "$file: a refused file printed JSON"
done
expect_err "at byte 8, in the header"
run export trailing.type
expect_err "at byte $size, in what follows the end of the library's rewrite"
run export --normalise trailing.type -o trailing.json
expect_rc 0
run import trailing.json -o normalised.type --allow-findings
expect_rc 0
cmp -s normalised.type sample/FcTypeObject.type || fail "--normalise: not what the library reads"
run export "$testdata/counts_without_graph.type"
expect_rc 1
expect_err "not exported: damaged object graph: a counts section follows the header but no object graph"
run export missing.type
expect_rc 2
expect_err "missing.type: cannot read: No such file or directory"
run export sample
expect_rc 2
expect_err "give -o DIR"

# Outputs are never replaced unless asked, and import writes nothing for an invalid document.
run export sample/FcPumpType.type -o json/header_only.json
expect_rc 2
expect_err "json/header_only.json: it exists (give --replace to replace it)"
# A file replaced keeps its permission bits, whatever the umask (it once became 0644).
chmod 0600 json/header_only.json
run export sample/FcPumpType.type -o json/header_only.json --replace
expect_rc 0
[ "$(stat -c %a json/header_only.json)" = 600 ] || fail "export --replace changed the mode to $(stat -c %a json/header_only.json)"
mkdir kept
cp sample/FcValveType.type kept/FcPumpType.type
run import json/FcPumpType.json -o kept/FcPumpType.type
expect_rc 2
expect_err "kept/FcPumpType.type: exists (give --replace to replace it)"
cmp -s kept/FcPumpType.type sample/FcValveType.type || fail "import replaced a file without --replace"
sed 's/"class": "FcPumpType", "guid"/"class": "FcPump", "guid"/' json/FcPumpType.json >bad.json
run import json/FcDuctSegmentType.json bad.json -o catalogue --replace
expect_rc 1
expect_err_lines 1
expect_err 'bad.json: /graph/entities/'
expect_err '/class: unknown class "FcPump"'
cmp -s catalogue/FcDuctSegmentType.type sample/FcDuctSegmentType.type ||
  fail "a valid document was written beside an invalid one"
run import json/FcPumpType.json json/FcPumpType.json -o catalogue --replace
expect_rc 1
expect_err "as json/FcPumpType.json does"
run import json/FcPumpType.json json/FcValveType.json -o nowhere.type
expect_rc 2

# Hostile documents: one line each, with where; never a crash, nothing written.
hostile() {  # NAME EXPECTED-TEXT: the document in NAME.json is refused with EXPECTED-TEXT
  run import "$1.json" -o "$1.type"
  expect_rc 1
  expect_err_lines 1
  expect_err "$2"
  [ ! -e "$1.type" ] || fail "$1: an invalid document wrote a file"
}
"$python" -c 'import sys; sys.stdout.write("[" * 100000 + "]" * 100000)' >array.json
hostile array "array.json: (document): expected an object, found an array"
# Nesting is only possible in a field that comes before its entity's class (kept until then).
"$python" -c 'import sys; sys.stdout.write("{\"graph\": {\"entities\": [{\"x\": " + "[" * 100000)' >deep.json
hostile deep "/graph/entities/0/x: arrays and objects nested deeper than 64 (the limit), at line 1, column 91"
"$python" -c 'import sys; sys.stdout.write("{\"format\": \"" + "a" * (16 * 2**20 + 1) + "\"}")' >long.json
hostile long "/format: a string longer than 16777216 bytes (the limit), at line 1, column 12"
printf '{"format": 1e400}' >huge.json
hostile huge "/format: number overflow parsing '1e400'"
printf '{"format": "orv-\xff"}' >utf8.json
hostile utf8 "/format: syntax error while parsing value - invalid string: ill-formed UTF-8 byte"
truncate -s $((512 * 1024 * 1024 + 1)) large.json  # sparse: refused before a byte is read
hostile large "large.json: larger than the 512 MiB that the text form's reader takes"
printf '{"format": "orv-typeobjects",\n "format": "x"}' >duplicate.json
hostile duplicate '/format: the key "format" is given twice, at line 2, column 2'
# 40,000 copies of one property set, which a crafted file may hold: their ids are one sequence from
# one hash, and export takes each copy's id where the one before it left off (searching the whole
# sequence from its start for each copy made this file a hang).
{
  printf '{"format": "orv-typeobjects", "version": 2, "class": "FcPipeSegmentType", '
  printf '"header": {"guid": "{DDCBB8C0-5843-4DFD-9D03-9AF9C368D443}"}, '
  printf '"shape": "graph-and-counts", "graph": {"entities": [\n'
  seq 1 40000 | sed 's/.*/{"id": &, "class": "FcPropertySet", "name": "same", "properties": [["a", "b"]]},/'
  printf '{"id": 40001, "class": "FcPipeSegmentType", "guid": "{6F1C2A01-2B7E-4A10-9C41-5E7703D20101}", '
  printf '"name": "Pipe", "propertySets": [%s], "nominalDiameter": 50.0},\n' "$(seq -s, 1 40000)"
  printf '{"id": 0, "class": "FcProjectLibrary", "name": "", "typeObjects": [40001]}], '
  printf '"root": 0, "data": "typeObjects"}, '
  printf '"counts": [{"guid": "{6F1C2A01-2B7E-4A10-9C41-5E7703D20101}", "count": 1}]}\n'
} >copies.json
run import copies.json -o FcPipeSegmentType.type
expect_rc 0
run export FcPipeSegmentType.type
expect_rc 0
[ "$(grep -o '"id": [0-9]*' out | sort -u | wc -l)" -eq 40002 ] || fail "the copies' ids are not all distinct"
echo PASS
