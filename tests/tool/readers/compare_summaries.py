"""compare_summaries.py EXPECTED WEBIFC IFCPP: the three summaries of one IFC file (what the
library holds, what web-ifc reads, what IFC++ reads) hold the same types, GlobalIds, names,
entities, property sets with their properties' names, value types, values and units, counts and
the project's units; web-ifc and IFC++ also the same GlobalIds of the property sets, which only
the export derives. Numbers compare exactly, as doubles. Exit 0 when they agree, 1 with the first
difference otherwise.

The Debian IFC++ (of 2019) leaves every doubled quote and doubled backslash of a STEP string
doubled ('it''s' reads as "it''s"); its texts are read with each of them made one again, which
inverts exactly that."""
import json
import sys


def undoubled(summary):
    def fix(text):
        if not isinstance(text, str):
            return text
        out, i = [], 0
        while i < len(text):
            out.append(text[i])
            i += 2 if text[i : i + 2] in ("''", "\\\\") else 1
        return "".join(out)
    for t in summary["types"]:
        t["name"] = fix(t["name"])
        for s in t["sets"]:
            s["name"] = fix(s["name"])
            for p in s["properties"]:
                p["name"] = fix(p["name"])
                p["value"] = fix(p["value"])
    return summary


def normalised(summary, with_set_ids):
    types = []
    for t in sorted(summary["types"], key=lambda t: t["globalId"]):
        sets = []
        for s in t["sets"]:
            properties = sorted(s["properties"], key=lambda p: p["name"])
            for p in properties:
                if isinstance(p["value"], (int, float)) and not isinstance(p["value"], bool):
                    p["value"] = float(p["value"])
            entry = {"name": s["name"], "properties": properties}
            if with_set_ids:
                entry["globalId"] = s["globalId"]
            sets.append(entry)
        types.append({"globalId": t["globalId"], "entity": t["entity"], "name": t["name"],
                      "sets": sets})
    return {"schema": summary["schema"], "types": types, "units": summary["units"]}


def first_difference(a, b, path="$"):
    if type(a) != type(b):
        return f"{path}: {a!r} against {b!r}"
    if isinstance(a, dict):
        for key in sorted(set(a) | set(b)):
            if key not in a or key not in b:
                return f"{path}.{key}: only on one side"
            found = first_difference(a[key], b[key], f"{path}.{key}")
            if found:
                return found
        return None
    if isinstance(a, list):
        if len(a) != len(b):
            return f"{path}: {len(a)} items against {len(b)}"
        for i, (x, y) in enumerate(zip(a, b)):
            found = first_difference(x, y, f"{path}[{i}]")
            if found:
                return found
        return None
    return None if a == b else f"{path}: {a!r} against {b!r}"


def main():
    expected, web_ifc, ifcpp = (json.load(open(p, encoding="utf-8")) for p in sys.argv[1:4])
    ifcpp = undoubled(ifcpp)
    checks = [
        ("web-ifc against IFC++", normalised(web_ifc, True), normalised(ifcpp, True)),
        ("the library against web-ifc", normalised(expected, False), normalised(web_ifc, False)),
        ("the library against IFC++", normalised(expected, False), normalised(ifcpp, False)),
    ]
    for name, a, b in checks:
        found = first_difference(a, b)
        if found:
            print(f"{sys.argv[2]}: {name}: {found}")
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
