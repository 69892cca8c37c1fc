#!/usr/bin/env python3
"""Prints the output-driver table of an engine settings file, one line per
entry: index, format id, value, the three int16 values, the module code as
four characters ("-" for 0) and the name. Read with struct from the file's
bytes alone, so it shares nothing with the engine's own accessors."""
import struct
import sys

TABLE = 22888
ENTRY = 84
ENTRIES = 10
SIZE = 30876


def main(path):
    data = open(path, "rb").read()
    if len(data) != SIZE:
        sys.exit("settings file of %d bytes" % len(data))
    for i in range(ENTRIES):
        at = TABLE + i * ENTRY
        fmt, value, kind, enabled, option = struct.unpack_from("<iihhh", data, at)
        length = data[at + 14]
        if length > 63:
            sys.exit("entry %d: name of %d characters" % (i, length))
        name = data[at + 15:at + 15 + length].decode("mac_roman")
        (code,) = struct.unpack_from("<I", data, at + 80)
        code_text = struct.pack(">I", code).decode("latin-1") if code else "-"
        print("%d %d %d %d %d %d %s %s" % (i, fmt, value, kind, enabled, option, code_text, name))


if __name__ == "__main__":
    main(sys.argv[1])
