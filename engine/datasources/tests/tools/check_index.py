#!/usr/bin/env python3
"""Independent check of an index file against its data file.

Reads the index file with nothing but the published layout, splits the data
file itself, and compares every table byte for byte with the tables it
derives. Prints "ok" and exits 0 when everything agrees, else prints the
differences and exits 1. A data file whose unquoted fields hold a CR or LF
(a line end that is not the record delimiter) must have no index: the
checker says so and exits 3 without reading INDEX. Read by LF, a line may
end in CR LF instead (the CR belongs to no field), but every line the same
way: a file that mixes the two must have no index either.

Usage: check_index.py INDEX DATA --field-delimiter TEXT --record-delimiter TEXT
       [--qualifier TEXT] [--key-field N] [--case-sensitive] [--utf8]
       [--offsets] [--name NAME]
Texts take Python escapes (for example "\\t", "\\r\\n"). N counts fields
from 0; -1 means no key field (every key is empty).
"""

import argparse
import os
import struct
import sys

HEADER_SIZE = 76096
DEF = 1320   # the definition image


def unescape(text):
    return text.encode("latin-1").decode("unicode_escape").encode("latin-1")


def split_records(data, field_delim, record_delim, qualifier):
    """Yields (offset, length, field lengths, delimiter length, has data, open quote, line end).

    The qualifier rule: a qualifier opens a quoted field only as the first
    bytes of a field; inside a quoted field a doubled qualifier is text and a
    qualifier followed by a field delimiter, the record delimiter or the end
    of the data closes the field; any other qualifier is text.
    """
    pos = 0
    n = len(data)
    q = len(qualifier)
    # The line ends that end a record: read by LF, CR LF ends one as well.
    ends = [record_delim] if record_delim else []
    if record_delim == b"\n":
        ends.insert(0, b"\r\n")

    def end_at(at):
        return next((e for e in ends if data.startswith(e, at)), None)
    while True:
        start = pos
        fields = []
        field_len = 0
        delim_len = 0
        has_data = False
        quoted = False
        field_start = True
        ended = None
        i = pos
        while i < n:
            if quoted:
                if data.startswith(qualifier, i):
                    after = i + q
                    if data.startswith(qualifier, after):
                        step = 2 * q
                    else:
                        step = q
                        if after >= n or end_at(after) or (field_delim and data.startswith(field_delim, after)):
                            quoted = False
                    field_len += step
                    i += step
                else:
                    field_len += 1
                    i += 1
                has_data = True
                continue
            if field_start and q and data.startswith(qualifier, i):
                quoted = True
                field_start = False
                field_len += q
                i += q
                has_data = True
                continue
            field_start = False
            if end_at(i):
                ended = end_at(i)
                i += len(ended)
                break
            if field_delim and data.startswith(field_delim, i):
                fields.append(field_len)
                field_len = 0
                delim_len = len(field_delim)
                i += len(field_delim)
                field_start = True
                continue
            field_len += 1
            has_data = True
            i += 1
        fields.append(field_len)
        yield start, i - start, fields, delim_len, has_data, quoted, ended
        pos = i
        if not ended:
            return


def field_text(field, qualifier):
    """The text of a stored field: a quoted field loses its enclosing
    qualifiers and its doubled ones count once."""
    q = len(qualifier)
    if not q or not field.startswith(qualifier):
        return bytes(field)
    out = bytearray()
    i = q
    while i < len(field):
        if field.startswith(qualifier, i):
            if i + q >= len(field):
                break
            out += qualifier
            i += 2 * q if field.startswith(qualifier, i + q) else q
            continue
        out.append(field[i])
        i += 1
    return bytes(out)


def key_of(field, qualifier):
    """The key: the field's text, at most 64 bytes."""
    return field_text(field, qualifier)[:64]


def order_key(key, case_sensitive):
    key = key.split(b"\0", 1)[0]
    if not case_sensitive:
        key = bytes(b - 32 if 97 <= b <= 122 else b for b in key)
    return key


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("index")
    parser.add_argument("data")
    parser.add_argument("--field-delimiter", required=True)
    parser.add_argument("--record-delimiter", required=True)
    parser.add_argument("--qualifier", default="")
    parser.add_argument("--key-field", type=int, default=0)
    parser.add_argument("--case-sensitive", action="store_true")
    parser.add_argument("--utf8", action="store_true")
    parser.add_argument("--offsets", action="store_true")
    parser.add_argument("--name", default=None)
    args = parser.parse_args()

    field_delim = unescape(args.field_delimiter)
    record_delim = unescape(args.record_delimiter)
    qualifier = unescape(args.qualifier)
    problems = []

    with open(args.data, "rb") as f:
        data = f.read()
    start = 3 if args.utf8 and data.startswith(b"\xef\xbb\xbf") else 0
    split = list(split_records(data[start:], field_delim, record_delim, qualifier))
    line_ends = set(r[6] for r in split if r[6])
    if len(line_ends) > 1:
        print("refused: the lines end in %s" % " and ".join(sorted(repr(e) for e in line_ends)))
        return 3
    for number, (offset, length, fields, delim_len, _, _, _) in enumerate(split):
        at = start + offset
        for field in fields:
            text = data[at:at + field]
            if not (qualifier and text.startswith(qualifier)) and (b"\r" in text or b"\n" in text):
                print("refused: record %d holds a line end that is not the record delimiter" % number)
                return 3
            at += field + delim_len
    with open(args.index, "rb") as f:
        index = f.read()

    if len(index) < HEADER_SIZE:
        print("index shorter than its header")
        return 1
    if index[0:256] != b"\x03r15" + bytes(252):
        problems.append("version tag is not r15")
    path = index[256:1280].split(b"\0", 1)[0]
    if path != os.fsencode(args.data):
        problems.append("data path %r" % path)
    date, encoding = struct.unpack_from("<Ih", index, 1280)
    if date == 0:
        problems.append("no data file date")
    if encoding != (1 if args.utf8 else 0):
        problems.append("encoding %d" % encoding)
    if struct.unpack_from("<H", index, 1286)[0] != 2:
        problems.append("split rule at 1286 is not 2")
    kt_off, kt_len, ke_off, ke_len, re_off, re_len, ro_off, ro_len = struct.unpack_from("<8i", index, 1288)

    # The definition image: emptied and zeroed parts.
    for name, at, width in [("signature", 0, 8), ("databasePath", 12, 1024), ("odbcUserId", 2316, 256),
                            ("odbcPassword", 2572, 256), ("httpUserId", 3084, 256), ("httpPassword", 3340, 256),
                            ("ruleSetData2", 55384, 8), ("reference tables", 57968, 74776 - 57968)]:
        if any(index[DEF + at:DEF + at + width]):
            problems.append("definition %s not empty" % name)
    if args.name is not None:
        stored = index[DEF + 3596 + 1:DEF + 3596 + 1 + index[DEF + 3596]]
        if stored != args.name.encode("latin-1"):
            problems.append("definition name %r" % stored)

    # Records as the data file says.
    records = []
    for number, (offset, length, fields, delim_len, has_data, open_quote, _) in enumerate(split):
        if open_quote:
            print("record %d: quoted field open at the end of the data" % number)
            return 1
        offset += start
        key = b""
        if 0 <= args.key_field < len(fields):
            at = offset + sum(fields[:args.key_field]) + args.key_field * delim_len
            key = key_of(data[at:at + fields[args.key_field]], qualifier)
        records.append(dict(number=number, offset=offset, length=length, fields=fields, delim=delim_len,
                            flags=1 if has_data else 0, key=key))
    records.sort(key=lambda r: (order_key(r["key"], args.case_sensitive), r["offset"]))

    key_table = bytearray()
    key_entries = bytearray()
    record_entries = bytearray()
    refs = {}
    groups = []
    for r in records:
        ok = order_key(r["key"], args.case_sensitive)
        if not groups or groups[-1][0] != ok:
            groups.append([ok, r["key"], len(record_entries), 0])
        entry = struct.pack("<7i", 28 + 4 * len(r["fields"]), r["flags"], r["offset"], r["length"], r["number"],
                            len(r["fields"]), r["delim"]) + struct.pack("<%di" % len(r["fields"]), *r["fields"])
        refs[r["number"]] = (len(groups) - 1, groups[-1][3])
        groups[-1][3] += len(entry)
        record_entries += entry
    for _, key, first, total in groups:
        key_table += struct.pack("<Ii", len(key_entries), 9 + len(key))
        key_entries += struct.pack("<ii", first, total) + bytes([len(key)]) + key
    offsets = bytearray()
    for n in range(len(records)):
        offsets += struct.pack("<ii", *refs[n])

    expected_ro_off = re_off + re_len if args.offsets else 0
    geometry = [("key table offset", kt_off, HEADER_SIZE), ("key table length", kt_len, len(key_table)),
                ("key entries offset", ke_off, HEADER_SIZE + len(key_table)),
                ("key entries length", ke_len, len(key_entries)),
                ("record entries offset", re_off, ke_off + ke_len),
                ("record entries length", re_len, len(record_entries)),
                ("record-offset table offset", ro_off, expected_ro_off),
                ("record-offset table length", ro_len, len(offsets) if args.offsets else 0)]
    for name, got, want in geometry:
        if got != want:
            problems.append("%s %d, expected %d" % (name, got, want))
    if not problems:
        tables = [("key table", kt_off, key_table), ("key entries", ke_off, key_entries),
                  ("record entries", re_off, record_entries)]
        if args.offsets:
            tables.append(("record-offset table", ro_off, offsets))
        for name, at, want in tables:
            got = index[at:at + len(want)]
            if got != want:
                first = next(i for i in range(min(len(got), len(want)) + 1)
                             if i >= len(got) or i >= len(want) or got[i] != want[i])
                problems.append("%s differs from byte %d" % (name, first))
        end = (ro_off + ro_len) if args.offsets else (re_off + re_len)
        if len(index) != end:
            problems.append("index is %d bytes, tables end at %d" % (len(index), end))

    if problems:
        for p in problems:
            print(p)
        return 1
    print("ok %d records %d keys" % (len(records), len(groups)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
