#!/usr/bin/env python3
"""Prints the fields of an output driver's settings file, one "name value"
line each, read with struct at the record's offsets from the file's bytes
alone, so it shares nothing with the driver's own accessors. Exits non-zero
when the file is not one record of 834,900 bytes."""
import struct
import sys

SIZE = 834900
# (current block, current preset name, first slot, block size) per family.
FAMILIES = {"A": (348, 6056, 6312, 5708), "B": (304712, 309392, 309648, 4680), "C": (556648, 561844, 562100, 5196)}


def pstr(data, at):
    return data[at + 1:at + 1 + data[at]].decode("mac_roman")


def i32(data, at):
    return struct.unpack_from("<i", data, at)[0]


def main(path):
    data = open(path, "rb").read()
    if len(data) != SIZE:
        sys.exit("settings file of %d bytes" % len(data))
    print("size", len(data))
    print("name", pstr(data, 0))
    print("version", i32(data, 32))
    print("pageSetMode", i32(data, 52))
    print("pageSetCount", i32(data, 56))
    for family, (current, name, first, size) in FAMILIES.items():
        used = []
        for i in range(50):
            at = first + i * (260 + size)
            if data[at]:
                used.append("%d:%d:%s" % (i + 1, data[at + 1], pstr(data, at + 2)))
        print("presets" + family, " ".join(used))
        # The current block and name are a copy of slot 1.
        print("current%sIsSlot1" % family,
              int(data[current:current + size] == data[first + 260:first + 260 + size]
                  and pstr(data, name) == pstr(data, first + 2)))
    c = FAMILIES["C"][0]
    print("pdfDestination", i32(data, c + 2616))
    print("pdfZip", data[c + 2614])
    print("pdfMode", i32(data, c + 2348))
    print("pdfVT", data[c + 4156])
    print("pdfMetadata", data[c + 4157])
    print("pdfCheckPreflight", data[c + 4165])
    for i in range(4):
        at = FAMILIES["C"][2] + i * 5456 + 260
        print("pdfPreset%d" % (i + 1), i32(data, at + 2348), data[at + 4156], data[at + 4157], data[at + 4165])
    a = FAMILIES["A"][0]
    print("ppmlResolution", pstr(data, a + 2352))
    print("ppmlOptimizerFlags", " ".join(str(b) for b in data[a + 2872:a + 2878]))
    at = FAMILIES["A"][2] + 1 * 5968 + 260
    print("ppmlPreset2", i32(data, at + 0), i32(data, at + 1040))


if __name__ == "__main__":
    main(sys.argv[1])
