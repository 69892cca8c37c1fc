#!/usr/bin/env python3
"""Splits a delimited data file with Python's csv module, the oracle of the
data-file host tests: fields joined by 0x1F, records by 0x1E, written to the
output file. Usage: csv_oracle.py DATA OUTPUT"""

import csv
import sys

with open(sys.argv[1], newline="", encoding="latin-1") as f:
    rows = list(csv.reader(f))
with open(sys.argv[2], "w", newline="", encoding="latin-1") as out:
    out.write("\x1e".join("\x1f".join(row) for row in rows))
