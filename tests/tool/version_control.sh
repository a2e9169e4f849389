# The README's session of the text form, step by step as a new user takes it: a sample catalogue
# under git with the textconv driver of docs/text-form.md, one class file exported, a name and a
# count edited as text, imported back, and the change seen with diff, with git diff, and in a
# query of the new name.
source "$(dirname "$0")/lib.sh"
command -v git >/dev/null || fail "git is needed"
PATH="$(cd "$(dirname "$tool")" && pwd):$PATH"
export GIT_CONFIG_NOSYSTEM=1 HOME="$work"  # no user's or system's git settings

run sample catalogue
expect_rc 0
echo '*.type diff=orv-typeobjects' >catalogue/.gitattributes
git -C catalogue init -q || fail "git init"
git -C catalogue config user.name "Test" && git -C catalogue config user.email "test@example.org"
git -C catalogue config diff.orv-typeobjects.textconv "orv-typeobjects export --textconv"
git -C catalogue add . && git -C catalogue commit -qm "Sample catalogue" || fail "git commit"
cp -r catalogue before

run export catalogue/FcPipeSegmentType.type -o pipes.json
expect_rc 0
# The lines the README shows, where it shows them.
[ "$(sed -n 16p pipes.json)" = '      {"id": 794222196301, "class": "FcPipeSegmentType", "guid": "{6F1C2A01-2B7E-4A10-9C41-5E7703D20106}", "name": "Steel pipe DN50", "propertySets": [624802316900, 220161134346], "nominalDiameter": 50.0},' ] ||
  fail "line 16 of the export is not the README's: $(sed -n 16p pipes.json)"
[ "$(sed -n 62p pipes.json)" = '    {"guid": "{6F1C2A01-2B7E-4A10-9C41-5E7703D20106}", "count": 7},' ] ||
  fail "line 62 of the export is not the README's: $(sed -n 62p pipes.json)"
# The edit a person makes in a text editor.
sed -i 's/"Steel pipe DN50"/"Steel pipe DN 50"/
        s/\("guid": "{6F1C2A01-2B7E-4A10-9C41-5E7703D20106}", "count": \)7/\18/' pipes.json
run import pipes.json -o catalogue/FcPipeSegmentType.type
expect_rc 2
expect_err "exists (give --replace to replace it)"
run import pipes.json -o catalogue/FcPipeSegmentType.type --replace
expect_rc 0
expect_out "wrote catalogue/FcPipeSegmentType.type: 19 type objects, 19 counts"

run diff before catalogue
expect_rc 1
expect_out 'name "Steel pipe DN50" -> "Steel pipe DN 50"'
expect_out '"Steel pipe DN 50": 7 -> 8'

git -C catalogue diff >out 2>err || fail "git diff failed"
grep -q '^-.*"name": "Steel pipe DN50"' out || fail "git diff shows no old name"
grep -q '^+.*"name": "Steel pipe DN 50"' out || fail "git diff shows no new name"
grep -q '^-.*20106}", "count": 7}' out || fail "git diff shows no old count"
grep -q '^+.*20106}", "count": 8}' out || fail "git diff shows no new count"
[ "$(grep -c '^[-+] ' out)" -eq 4 ] || fail "git diff shows more than the two changed lines"
# Without the driver git sees two binary files.
git -C catalogue -c diff.orv-typeobjects.textconv= diff --no-textconv >out 2>err
grep -q "Binary files" out || fail "without textconv: $(cat out)"

run query catalogue FcPipeSegmentType --name "Steel pipe DN 50"
expect_rc 0
expect_out "count 8  Steel pipe DN 50"
# git goes on past a damaged class file: it shows one line for it, beside the change of a good one.
git -C catalogue add . && git -C catalogue commit -qm "Renamed" || fail "git commit"
head -c 500 catalogue/FcValveType.type >cut.type && mv cut.type catalogue/FcValveType.type
sed -i 's/"Steel pipe DN 50"/"Steel pipe DN 5O"/' pipes.json
run import pipes.json -o catalogue/FcPipeSegmentType.type --replace
expect_rc 0
git -C catalogue diff >out 2>err || fail "git diff failed beside a damaged file"
grep -q '^+orv-typeobjects: damaged class file: not exported: damaged' out || fail "no marker"
grep -q '^+.*"Steel pipe DN 5O"' out || fail "the good file's change is hidden"
git -C catalogue checkout -q . || fail "git checkout"

# One type object inserted at the front, in the middle and at the end of the Data (and of the
# library's list): each is a handful of changed lines, the ids of the others stay.
insert() {  # POSITION GUID: inserts a copy of the first pipe type there, with that GUID
  "$tool" export catalogue/FcPipeSegmentType.type -o inserted.json --replace >/dev/null || fail "export"
  python3 - "$1" "$2" <<'PY' || fail "edit"
import json, sys
position, guid = int(sys.argv[1]), sys.argv[2]
d = json.load(open("inserted.json"))
entities, library = d["graph"]["entities"], d["graph"]["entities"][-1]
first = next(e for e in entities if e["class"] == "FcPipeSegmentType")
new = dict(first, id=1, guid=guid, name="Inserted " + guid[-3:])
entities.insert(0, new)
library["typeObjects"].insert(position if position >= 0 else len(library["typeObjects"]), 1)
d["counts"].append({"guid": guid, "count": 1})
json.dump(d, open("inserted.json", "w"))
PY
  run import inserted.json -o catalogue/FcPipeSegmentType.type --replace
  expect_rc 0
  local changed
  changed="$(git -C catalogue diff --numstat | awk '{print $1 + $2}')"
  ((changed <= 5)) || { git -C catalogue diff; fail "inserting at $1 changed $changed lines"; }
  git -C catalogue add . && git -C catalogue commit -qm "Inserted at $1" || fail "git commit"
}
insert 0 "{3A5E0C21-77B4-4F0E-8C5D-2B9F61A4C710}"
insert 10 "{9D02B6F7-1C3E-4A85-B0E4-7F6A2C19D835}"
insert -1 "{5B7C3E19-0A2D-4E6F-9183-C4D5E6F7A8B9}"
echo PASS
