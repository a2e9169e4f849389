# ifc-export and ifc-import: every class file that sample writes, the golden files and 300 seeded
# random files of what IFC can hold go class file -> IFC -> class file and come back byte for
# byte, one at a time and as one directory; IFC -> class files -> IFC gives the same bytes; one
# directory exported twice gives the same file; what IFC cannot hold is refused, writing nothing.
source "$(dirname "$0")/lib.sh"
testdata="$here/../../testdata"

mkdir files
cp "$testdata/header_only.type" "$testdata/pipes_and_ducts.type" files/
make_sample sample
cp sample/*.type files/
[ -n "${ORV_RANDOM_CLASS_FILES:-}" ] || fail "ORV_RANDOM_CLASS_FILES names no helper"
"$ORV_RANDOM_CLASS_FILES" files 1 300 ifc || fail "cannot write the random files"

# Each file on its own.
mkdir ifc back again
for file in files/*.type; do
  name="$(basename "$file" .type)"
  run ifc-export "$file" -o "ifc/$name.ifc"
  expect_rc 0
  mkdir "back/$name"
  run ifc-import "ifc/$name.ifc" -o "back/$name" --allow-findings  # zero counts, say
  expect_rc 0
  [ "$(ls "back/$name")" = "$name.type" ] || fail "$name: import wrote $(ls "back/$name")"
  cmp -s "$file" "back/$name/$name.type" || fail "$name: class file -> IFC -> class file changed it"
  run ifc-export "back/$name/$name.type" -o "again/$name.ifc"
  expect_rc 0
  cmp -s "ifc/$name.ifc" "again/$name.ifc" || fail "$name: IFC -> class file -> IFC changed it"
done

# The random files share GUIDs (the null one among them): not in one IFC file.
run ifc-export files -o all.ifc
expect_rc 1
expect_err "would have one GlobalId, 0000000000000000000000"
[ ! -e all.ifc ] || fail "a refused export wrote"

# A whole directory as one IFC file, twice: the same bytes; and back, file for file.
mkdir directory
cp sample/*.type "$testdata/pipes_and_ducts.type" "$testdata/header_only.type" directory/
run ifc-export directory -o all.ifc
expect_rc 0
expect_out "wrote all.ifc: 8 class files, 54 type objects"
mv all.ifc first.ifc
run ifc-export directory -o all.ifc
cmp -s first.ifc all.ifc || fail "one directory exported twice gave different files"
mkdir whole
run ifc-import all.ifc -o whole --allow-findings  # pipes_and_ducts.type names no class
expect_rc 0
for file in directory/*.type; do
  cmp -s "$file" "whole/$(basename "$file")" || fail "directory round trip: $file"
done
run ifc-export whole -o whole.ifc
expect_rc 0
cmp -s all.ifc whole.ifc || fail "IFC -> directory -> IFC changed the file"
grep -q "FILE_SCHEMA(('IFC4'));" all.ifc || fail "FILE_SCHEMA"
[ "$(grep -c "=IFCPROJECT(" all.ifc)" -eq 1 ] || fail "one IfcProject"

# --time-stamp puts the time into FILE_NAME and nowhere else.
run ifc-export sample -o stamped.ifc --time-stamp
expect_rc 0
grep -qE "^FILE_NAME\('','[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}'" stamped.ifc ||
  fail "no time stamp"
run ifc-export sample -o plain.ifc
diff <(grep -v ^FILE_NAME stamped.ifc) <(grep -v ^FILE_NAME plain.ifc) >/dev/null ||
  fail "the time stamp changed more than FILE_NAME"

# Import never replaces a class file without --replace, and writes nothing then.
run ifc-import plain.ifc -o sample
expect_rc 2
expect_err "sample/FcPipeSegmentType.type: exists (give --replace to replace it)"
cmp -s sample/FcPumpType.type files/FcPumpType.type || fail "a refused import wrote"
# Nor, with --replace, when one class file can never be saved (a directory in its place): every
# target is judged before the first save.
mkdir -p blocked/FcValveType.type
run ifc-import plain.ifc -o blocked --replace
expect_rc 2
expect_err "blocked/FcValveType.type: is a directory, not a class file"
[ "$(ls blocked)" = FcValveType.type ] || fail "an import that could not save every file wrote $(ls blocked)"
run ifc-import plain.ifc -o sample --replace
expect_rc 0
run ifc-import plain.ifc -o missing
expect_rc 2
expect_err "missing: not a directory"

# Import refuses what check would flag in the class files it makes, each finding with the
# instance it is about, and writes nothing unless --allow-findings. The IFC file of the sample's
# pipes, edited: | how many findings | the first line on standard error.
mkdir orphan flagged
run ifc-export sample/FcPipeSegmentType.type -o pipes.ifc
run export sample/FcPipeSegmentType.type -o orphan.json
orphan='    {"guid": "{6F1C2A01-2B7E-4A10-9C41-5E7703D201FF}", "count": 2},'
sed -i "s/^    {\"guid\": \"{6F1C2A01-2B7E-4A10-9C41-5E7703D20101}\", \"count\": 9},\$/&\n$orphan/" orphan.json
run import orphan.json -o orphan/FcPipeSegmentType.type --allow-findings
expect_rc 0
run ifc-export orphan/FcPipeSegmentType.type -o orphan.ifc
expect_rc 0
while IFS='|' read -r edit found expected; do
  eval "$edit" || fail "cannot edit: $edit"
  run ifc-import flagged.ifc -o flagged
  expect_rc 1
  [ "$(head -n 1 err)" = "orv-typeobjects: flagged/$expected" ] || fail "$edit: $(head -n 1 err)"
  expect_err_lines $((found + 1))
  [ "$(tail -n 1 err)" = "orv-typeobjects: flagged.ifc: not imported: check would report $found \
$( ((found == 1)) && echo finding || echo findings) of the file it makes (--allow-findings writes \
it all the same)" ] || fail "$edit: the last line: $(tail -n 1 err)"
  [ -z "$(ls flagged)" ] || fail "$edit: a refused import wrote $(ls flagged)"
  run ifc-import flagged.ifc -o flagged --allow-findings
  expect_rc 0
  rm -f flagged/*
done <<'CASES'
sed '0,/IFCCOUNTMEASURE(9)/s//IFCCOUNTMEASURE(0)/' pipes.ifc >flagged.ifc|1|FcPipeSegmentType.type: #31 (IFCPIPESEGMENTTYPE): usage count of {6F1C2A01-2B7E-4A10-9C41-5E7703D20101} is 0 (zero-count)
sed "0,/'UsageCount'/s//'Usage'/" pipes.ifc >flagged.ifc|1|FcPipeSegmentType.type: #31 (IFCPIPESEGMENTTYPE): type object {6F1C2A01-2B7E-4A10-9C41-5E7703D20101} (Steel pipe DN15) has no count (uncounted-type-object)
cp orphan.ifc flagged.ifc|1|FcPipeSegmentType.type: #21 (IFCPROPERTYSINGLEVALUE): usage count 2 of {6F1C2A01-2B7E-4A10-9C41-5E7703D201FF} has no type object (count-without-type-object)
sed "s/IFCLABEL('FcPipeSegmentType')/IFCLABEL('FcValveType')/" pipes.ifc >flagged.ifc|19|FcValveType.type: #31 (IFCPIPESEGMENTTYPE): type object {6F1C2A01-2B7E-4A10-9C41-5E7703D20101} (Steel pipe DN15) is a FcPipeSegmentType, not a FcValveType (wrong-class)
sed "s/IFCLABEL('FcPipeSegmentType')/IFCLABEL('pipes')/" pipes.ifc >flagged.ifc|1|pipes.type: the file name names no type-object class, so no query reaches its type objects (wrong-class)
CASES

# Export refuses a damaged class file, and writes nothing.
head -c 100 sample/FcPipeSegmentType.type >cut.type
run ifc-export cut.type -o cut.ifc
expect_rc 1
expect_err "cut.type: not exported: damaged"
[ ! -e cut.ifc ] || fail "a refused export wrote"
run ifc-export sample -o plain.ifc
expect_rc 2
expect_err "plain.ifc"
echo "ok"
