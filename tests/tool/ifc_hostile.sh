# ifc-import against hostile files: each gets one line and an exit code, writes nothing, and ends
# in time; a million entities of no interest are read and passed over. ifc-export of a class file
# crafted to be slow ends in time too.
source "$(dirname "$0")/lib.sh"
mkdir target
frame() { printf "ISO-10303-21;\nHEADER;\nFILE_SCHEMA(('IFC4'));\nENDSEC;\nDATA;\n"; }
end() { printf "ENDSEC;\nEND-ISO-10303-21;\n"; }

{ frame; awk 'BEGIN { for (i = 1; i <= 1000000; i++) printf "#%d=IFCCARTESIANPOINT((0.,0.,0.));\n", i }'; end; } >million.ifc
run ifc-import million.ifc -o target
expect_rc 0
expect_out "wrote nothing: million.ifc holds no type object of a class of ours"

{ frame; printf "#1=IFCTYPEOBJECT('0000000000000000000000',\$,'"; head -c 20000000 /dev/zero | tr '\0' a; printf "',\$,\$,\$);\n"; end; } >string.ifc
run ifc-import string.ifc -o target
expect_rc 1
expect_err "orv-typeobjects: string.ifc: at byte 103: a string of more than 16 MiB"
expect_err_lines 1

{ frame; printf "#1=IFCTYPEOBJECT('0000000000000000000000',\$,'a',\$,\$,"; head -c 1000000 /dev/zero | tr '\0' '('; end; } >deep.ifc
run ifc-import deep.ifc -o target
expect_rc 1
expect_err "lists nested deeper than 32"

{ frame; printf "#1=IFCRELDECLARES('0000000000000000000000',\$,\$,\$,#1,("; awk 'BEGIN { for (i = 0; i < 1100000; i++) printf "#1," }'; printf "#1));\n"; end; } >values.ifc
run ifc-import values.ifc -o target
expect_rc 1
expect_err "an instance of more than 1048576 values"

truncate -s 1100M huge.ifc
run ifc-import huge.ifc -o target
expect_rc 1
expect_err "huge.ifc: larger than the 1 GiB that the IFC reader takes"

mkfifo fifo.ifc
run ifc-import fifo.ifc -o target
expect_rc 2
expect_err "fifo.ifc: cannot read: not a regular file (a FIFO, socket or device)"
run ifc-import target -o target
expect_rc 2
expect_err "target: cannot read: is a directory"
[ -z "$(ls target)" ] || fail "a refused import wrote $(ls target)"

# ifc-export of a class file whose 40,000 pump types share one property set of 40,000 properties:
# the set is checked once, not once for each type that holds it (which made this file a hang).
shared_set_document 40000 >shared.json
mkdir shared
run import shared.json -o shared/FcPumpType.type
expect_rc 0
run ifc-export shared -o shared.ifc
expect_rc 0
[ "$(grep -c "=IFCPROPERTYSINGLEVALUE('P" shared.ifc)" -eq 40000 ] || fail "the shared set is not written once"
echo "ok"
