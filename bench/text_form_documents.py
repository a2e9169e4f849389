#!/usr/bin/env python3
"""Text-form documents for measuring import's time and memory (docs/benchmarks.md,
docs/text-form.md#memory). Writes one document of version 1 (which every reader of the text form
takes) to OUT.

  text_form_documents.py normal MIB OUT        pipe types as export writes them, about MIB MiB
  text_form_documents.py one-set-listed MIB OUT one type object listing one property set, MIB MiB
  text_form_documents.py crafted-ids N OUT      N pipe types whose ids are multiples of 42043
  text_form_documents.py crafted-guids N OUT    N pipe types whose GUIDs share one hash
  text_form_documents.py plain N OUT            the same N pipe types, ids 1.. and GUIDs spread

crafted-ids: 42043 is the bucket count of a hash table keyed by the id itself (the identity hash)
once it holds from 21,000 to 42,000 entries, so that every id lands in one bucket. crafted-guids:
GUIDs whose first 8 bytes and last 8 bytes are chosen so that a hash that mixes the two halves
before an invertible finaliser (as the library's Guid hash once did) gives every one the same
value.
"""
import sys

HEADER_GUID = "{DDCBB8C0-5843-4DFD-9D03-9AF9C368D443}"
MASK = (1 << 64) - 1


def guid_text(high, low):
    a = f"{high:016X}"
    b = f"{low:016X}"
    return "{" + f"{a[:8]}-{a[8:12]}-{a[12:]}-{b[:4]}-{b[4:]}" + "}"


def spread_guid(k):
    return guid_text(0x6F1C2A01_0000_4000 | (k >> 16 & 0xFFF) << 16 | (k & 0xFFFF),
                     (0xA000_0000_0000_0000 | k * 0x9E3779B97F4A7C15) & MASK)


def one_hash_guid(k):
    # x = a ^ (b + C + (a << 6) + (a >> 2)) is the same for every k: solve for b.
    a = k + 1
    x = 0x0123456789ABCDEF
    b = ((x ^ a) - 0x9E3779B97F4A7C15 - ((a << 6) & MASK) - (a >> 2)) & MASK
    return guid_text(a, b)


def document(out, count, type_id, guid_of, set_id):
    out.write('{\n  "format": "orv-typeobjects",\n  "version": 1,\n'
              '  "class": "FcPipeSegmentType",\n'
              f'  "header": {{"guid": "{HEADER_GUID}"}},\n'
              '  "shape": "graph-and-counts",\n  "graph": {\n    "entities": [\n')
    out.write(f'      {{"id": {set_id}, "class": "FcPropertySet", "name": "Steel pipe", '
              '"properties": [["Material", "Steel S235"], ["Standard", "EN 10255"]]},\n')
    for k in range(count):
        out.write(f'      {{"id": {type_id(k)}, "class": "FcPipeSegmentType", '
                  f'"guid": "{guid_of(k)}", "name": "Steel pipe {k}", '
                  f'"propertySets": [{set_id}], "nominalDiameter": {15 + k % 500}.0}},\n')
    out.write('      {"id": 0, "class": "FcProjectLibrary", "name": "Pipes", "typeObjects": [\n')
    out.write(",\n".join(f"        {type_id(k)}" for k in range(count)))
    out.write('\n      ]}\n    ],\n    "root": 0,\n    "data": [\n')
    out.write(",\n".join(f"      {type_id(k)}" for k in range(count)))
    out.write('\n    ]\n  },\n  "counts": [\n')
    guids = sorted(guid_of(k) for k in range(count))
    out.write(",\n".join(f'    {{"guid": "{g}", "count": 1}}' for g in guids))
    out.write("\n  ]\n}\n")


def one_set_listed(out, size):
    guid = spread_guid(1)
    head = ('{"format": "orv-typeobjects", "version": 1, "class": "FcPipeSegmentType", '
            f'"header": {{"guid": "{HEADER_GUID}"}}, "shape": "graph-and-counts", '
            '"graph": {"entities": [{"id": 1, "class": "FcPropertySet", "name": "s", '
            '"properties": []}, {"id": 2, "class": "FcPipeSegmentType", '
            f'"guid": "{guid}", "name": "p", "propertySets": [1')
    tail = ('], "nominalDiameter": 1.0}, {"id": 0, "class": "FcProjectLibrary", "name": "l", '
            f'"typeObjects": [2]}}], "root": 0, "data": [2]}}, "counts": [{{"guid": "{guid}", '
            '"count": 1}]}\n')
    out.write(head)
    repeats = max(0, (size - len(head) - len(tail)) // 2)
    block = ",1" * 65536
    for _ in range(repeats // 65536):
        out.write(block)
    out.write(",1" * (repeats % 65536))
    out.write(tail)


def main():
    kind, amount, path = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    with open(path, "w", encoding="ascii", buffering=1 << 20) as out:
        if kind == "normal":
            # About 280 bytes of document per pipe type.
            document(out, amount * (1 << 20) // 280, lambda k: k + 2, spread_guid, 1)
        elif kind == "one-set-listed":
            one_set_listed(out, amount << 20)
        elif kind == "crafted-ids":
            document(out, amount, lambda k: (k + 2) * 42043, spread_guid, 42043)
        elif kind == "crafted-guids":
            document(out, amount, lambda k: k + 2, one_hash_guid, 1)
        elif kind == "plain":
            document(out, amount, lambda k: k + 2, spread_guid, 1)
        else:
            sys.exit(__doc__)


if __name__ == "__main__":
    main()
