# Two independent readers, web-ifc (npm, run in node) and IFC++ (Debian's libifcplusplus), read
# every file that ifc-export writes of the sample, the golden files and seeded random files of
# what IFC holds (within what the Debian IFC++ of 2019 reads: no characters beyond U+FFFF, whose
# \X4\ it does not know, no subnormal numbers and no counts beyond 2^31 - 1; web-ifc reads all but
# the count 2^64 - 1), and find the same types, GlobalIds, names, entities, property sets and values,
# units and counts as the library (compare_summaries.py); and the file that web-ifc writes back
# (SaveModel) imports to the same class files.
source "$(dirname "$0")/lib.sh"
testdata="$here/../../testdata"
readers="$here/readers"
[ -n "${ORV_IFCPP_SUMMARY:-}" ] ||
  fail "IFC++ is needed (scripts/install-deps installs libifcplusplus-dev and libboost-dev; reconfigure)"
[ -d "${ORV_WEB_IFC_MODULES:-}/web-ifc" ] ||
  fail "web-ifc is needed in ${ORV_WEB_IFC_MODULES:-build/readers/node_modules} (scripts/test installs it)"
command -v node >/dev/null || fail "node is needed (scripts/install-deps installs nodejs)"
command -v python3 >/dev/null || fail "python3 is needed"

mkdir files
cp "$testdata/pipes_and_ducts.type" files/
make_sample sample
cp sample/*.type files/
"$ORV_RANDOM_CLASS_FILES" files 1 20 ifc-common || fail "cannot write the random files"

mkdir ifc summaries saved back
for file in files/*.type; do
  name="$(basename "$file" .type)"
  run ifc-export "$file" -o "ifc/$name.ifc"
  expect_rc 0
  "$ORV_IFC_EXPECTED" "$file" >"summaries/$name.expected.json" || fail "$name: expected summary"
  NODE_PATH="$ORV_WEB_IFC_MODULES" node "$readers/web_ifc_summary.js" "ifc/$name.ifc" \
    "saved/$name.ifc" >"summaries/$name.web-ifc.json" || fail "$name: web-ifc failed"
  "$ORV_IFCPP_SUMMARY" "ifc/$name.ifc" >"summaries/$name.ifcpp.json" || fail "$name: IFC++ failed"
  python3 "$readers/compare_summaries.py" "summaries/$name.expected.json" \
    "summaries/$name.web-ifc.json" "summaries/$name.ifcpp.json" >compare.out ||
    fail "$name: the readers disagree: $(cat compare.out)"
  mkdir "back/$name"
  run ifc-import "saved/$name.ifc" -o "back/$name" --allow-findings  # pipes_and_ducts: no class
  expect_rc 0
  cmp -s "$file" "back/$name/$name.type" || fail "$name: web-ifc's SaveModel did not import back"
done
echo "ok"
