# merge BASE OURS THEIRS [-o OUT]: exit 0 merged (OURS replaced, or OUT written), 1 conflicts (one
# line each, nothing written), 2 errors (nothing written); and as git's merge driver, set up as
# docs/tool.md says, in a real `git merge` of two branches.
source "$(dirname "$0")/lib.sh"
command -v git >/dev/null || fail "git is needed"
PATH="$(cd "$(dirname "$tool")" && pwd):$PATH"
export GIT_CONFIG_NOSYSTEM=1 HOME="$work"  # no user's or system's git settings

pumps=FcPumpType.type
pump1='{6F1C2A05-2B7E-4A10-9C41-5E7703D20501}'  # "Circulator 25-40", count 9
pump3='{6F1C2A05-2B7E-4A10-9C41-5E7703D20503}'  # "Circulator 32-80", count 1

# edit FILE SED-SCRIPT: a change of the class file made through its text form.
edit() {
  "$tool" export "$1" -o "$work/edit.json" --replace >/dev/null 2>&1 || fail "export $1"
  sed -i "$2" "$work/edit.json"
  "$tool" import "$work/edit.json" -o "$1" --replace --allow-findings >/dev/null 2>&1 || fail "import $1"
}
# set_count FILE GUID COUNT
set_count() {
  edit "$1" "s/\(\"guid\": \"$2\", \"count\": \)[0-9]*/\1$3/"
}
# add_pump FILE GUID NAME COUNT: a new pump type, entity 20 of the text form, with its count.
add_pump() {
  edit "$1" "/\"class\": \"FcProjectLibrary\"/i\\
      {\"id\": 20, \"class\": \"FcPumpType\", \"guid\": \"$2\", \"name\": \"$3\", \"propertySets\": [], \"flowRate\": 1.0, \"head\": 2.0},
s/\(\"typeObjects\": \[[0-9, ]*\)\]/\1, 20]/
s/\(\"data\": \[[0-9, ]*\)\]/\1, 20]/
/\"counts\": \[/a\\
    {\"guid\": \"$2\", \"count\": $4},"
}
# count_of FILE GUID: the count the export shows.
count_of() {
  "$tool" export "$1" | sed -n "s/.*\"guid\": \"$2\", \"count\": \([0-9]*\).*/\1/p"
}

# ---- The command on its own ----
make_sample s
cp s/$pumps base.type
cp base.type ours.type
cp base.type theirs.type
set_count ours.type "$pump1" 11   # ours adds two usages
set_count theirs.type "$pump1" 6  # theirs releases three
add_pump theirs.type '{6F1C2A05-2B7E-4A10-9C41-5E7703D205FF}' "Theirs pump" 4
run merge base.type ours.type theirs.type -o merged.type
expect_rc 0
expect_out "merged merged.type: 7 type objects, 7 counts"
[ "$(count_of merged.type "$pump1")" = 8 ] || fail "9 + 2 - 3 is not $(count_of merged.type "$pump1")"
[ "$(count_of merged.type '{6F1C2A05-2B7E-4A10-9C41-5E7703D205FF}')" = 4 ] || fail "theirs' pump"
cp ours.type ours.before
run merge base.type ours.type theirs.type
expect_rc 0
cmp -s ours.type merged.type || fail "OURS is not what -o wrote"

# Conflicts: both released the last usage of one pump, and both renamed another differently.
cp base.type ours.type
cp base.type theirs.type
set_count ours.type "$pump3" 0
set_count theirs.type "$pump3" 0
edit ours.type 's/"Circulator 25-40"/"Circulator A"/'
edit theirs.type 's/"Circulator 25-40"/"Circulator B"/'
cp ours.type ours.before
run merge base.type ours.type theirs.type
expect_rc 1
expect_out "conflict $pump1 \"Circulator A\": name: base \"Circulator 25-40\", ours \"Circulator A\", theirs \"Circulator B\": changed on both sides, differently"
expect_out "conflict $pump3 \"Circulator 32-80\": count: base 1, ours 0, theirs 0: both released the same usages, so the merge would be below 0"
[ "$(wc -l <out)" -eq 2 ] || fail "more than the two conflicts"
cmp -s ours.type ours.before || fail "a merge with conflicts changed OURS"
run merge base.type ours.type theirs.type -o none.type
expect_rc 1
[ ! -e none.type ] || fail "a merge with conflicts wrote OUT"

# Errors: nothing written.
run merge base.type ours.type theirs.type -o merged.type
expect_rc 2
expect_err "merged.type: exists"
head -c 100 base.type >cut.type
run merge base.type ours.type cut.type
expect_rc 2
expect_err "cut.type: damaged object graph"
cmp -s ours.type ours.before || fail "a failed merge changed OURS"
run merge base.type missing.type theirs.type
expect_rc 2
expect_err "missing.type: cannot read: No such file or directory"

# ---- git's merge driver ----
make_sample repo
cd repo || fail "cd repo"
printf '*.type merge=orv-typeobjects diff=orv-typeobjects\n' >.gitattributes
printf '.orv-save.lock\n' >.gitignore
git init -q -b main . || fail "git init"
git config user.name "Test" && git config user.email "test@example.org"
git config merge.orv-typeobjects.name "orv-typeobjects three-way merge of class files"
git config merge.orv-typeobjects.driver "orv-typeobjects merge %O %A %B"
git config diff.orv-typeobjects.textconv "orv-typeobjects export --no-class"
git add . && git commit -qm "Sample catalogue" || fail "git commit"

# Two branches that changed counts and added type objects merge exactly.
git checkout -q -b left
set_count $pumps "$pump1" 12
add_pump $pumps '{6F1C2A05-2B7E-4A10-9C41-5E7703D205A1}' "Left pump" 2
git commit -qam "left" || fail "commit left"
git checkout -q -b right main
set_count $pumps "$pump1" 7
set_count $pumps "$pump3" 4
add_pump $pumps '{6F1C2A05-2B7E-4A10-9C41-5E7703D205B1}' "Right pump" 3
git commit -qam "right" || fail "commit right"
git merge -q --no-edit left >../out 2>../err || fail "git merge of counts and new type objects"
[ "$(count_of $pumps "$pump1")" = 10 ] || fail "count: 12 + 7 - 9 is not $(count_of $pumps "$pump1")"
[ "$(count_of $pumps "$pump3")" = 4 ] || fail "right's count"
[ "$(count_of $pumps '{6F1C2A05-2B7E-4A10-9C41-5E7703D205A1}')" = 2 ] || fail "left's pump"
[ "$(count_of $pumps '{6F1C2A05-2B7E-4A10-9C41-5E7703D205B1}')" = 3 ] || fail "right's pump"
[ -z "$(git status --porcelain)" ] || fail "the merge left the work tree unclean: $(git status --porcelain)"
"$tool" check . >../out 2>../err || fail "check after the merge: $(cat ../out)"

# Two branches that renamed one type object differently: git reports the conflict, and the
# file is ours, untouched.
git checkout -q -b one main
edit $pumps 's/"Circulator 25-40"/"Circulator One"/'
git commit -qam "one" || fail "commit one"
git checkout -q -b two main
edit $pumps 's/"Circulator 25-40"/"Circulator Two"/'
git commit -qam "two" || fail "commit two"
if git merge --no-edit one >../out 2>../err; then
  fail "git merged two different renames"
fi
grep -q "CONFLICT (content): Merge conflict in $pumps" ../out || fail "git said no conflict"
grep -q "conflict $pump1 \"Circulator Two\": name: base \"Circulator 25-40\", ours \"Circulator Two\", theirs \"Circulator One\"" ../out ../err ||
  fail "the driver's conflict line is not shown"
[ "$(git status --porcelain -- $pumps)" = "UU $pumps" ] || fail "git status: $(git status --porcelain)"
git show two:$pumps >../ours.type
cmp -s $pumps ../ours.type || fail "the conflicted file is not ours, untouched"
git merge --abort
echo PASS
