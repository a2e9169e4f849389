# Usage errors and --help: one line, exit 2; help on every command, exit 0.
source "$(dirname "$0")/lib.sh"
make_sample dir

while IFS='|' read -r args expected; do
  eval "run $args"
  expect_rc 2
  expect_err "orv-typeobjects: $expected"
  expect_err_lines 1
done <<'CASES'
check --bogus dir|The following argument was not expected: --bogus
inspect --json|FILE is required
check|PATH is required
sample|DIR is required
|A subcommand is required
CASES

for command in "" sample inspect check query; do
  run $command --help
  expect_rc 0
  expect_out "Usage: orv-typeobjects"
done

# A missing file or directory is a path that cannot be read: exit 2, with the other paths done.
run check dir/FcTypeObject.type missing.type missing-dir/
expect_rc 2
expect_out "dir/FcTypeObject.type: clean"
expect_err "orv-typeobjects: missing.type: cannot read: No such file or directory"
expect_err "orv-typeobjects: missing-dir/: cannot read: No such file or directory"
run inspect missing.type
expect_rc 2
expect_err_lines 1
echo PASS
