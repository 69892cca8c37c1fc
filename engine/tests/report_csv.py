#!/usr/bin/env python3
"""Reads a merge report or data export with Python's csv module, the oracle
of the price-job host tests: fields joined by 0x1F, rows by 0x1E, written to
the output file. Usage: report_csv.py FILE DELIMITER QUOTE OUTPUT, QUOTE
"none" for a table without quoting (the placeholder list)."""

import csv
import sys

path, delimiter, quote, output = sys.argv[1:5]
with open(path, newline="", encoding="latin-1") as f:
    if quote == "none":
        rows = list(csv.reader(f, delimiter=delimiter, quoting=csv.QUOTE_NONE))
    else:
        rows = list(csv.reader(f, delimiter=delimiter, quotechar=quote))
with open(output, "w", newline="", encoding="latin-1") as out:
    out.write("\x1e".join("\x1f".join(row) for row in rows))
