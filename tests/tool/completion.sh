# The bash completion offers the tool's own commands, each command's options, query's classes and
# file names, as the tool's help gives them.
source "$(dirname "$0")/lib.sh"
source "$here/../../tools/package/orv-typeobjects.bash"
make_sample dir

# offers LINE EXPECTED: completing the last word of LINE (after the tool) gives exactly EXPECTED
# (sorted, space-separated).
offers() {
  local line="$1" expected="$2"
  read -ra COMP_WORDS <<<"$line"
  COMP_WORDS=("$tool" "${COMP_WORDS[@]}")
  [[ "$line" == *" " || -z "$line" ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _orv_typeobjects
  local got
  got="$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ')"
  [ "${got% }" = "$expected" ] || fail "completing '$line': '${got% }', expected '$expected'"
}

while IFS='|' read -r line expected; do
  offers "$line" "$expected"
done <<'CASES'
|check diff export ifc-export ifc-import import inspect merge purge query sample schema
p|purge
--v|--version
check --j|--json
purge -|--dry-run --help -h
query dir FcP|FcPipeSegmentType FcPumpType
query --json dir FcT|FcTypeObject FcTypeProduct
query dir FcValveType --name-c|--name-contains
query dir FcValveType --name |
export dir/FcPumpType.type -o di|dir
inspect dir/FcPump|dir/FcPumpType.type
CASES
echo PASS
