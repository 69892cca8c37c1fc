#!/usr/bin/env python3
"""Prints, for each page of a PDF, the form XObjects its resources name.

Reads `qpdf --json` (version 2) so that it shares nothing with the writer:
one line per page, the object references ("7 0 R") of the /Form XObjects in
the page's /Resources /XObject, sorted and separated by ", ".
"""
import json
import subprocess
import sys


def main(path):
    doc = json.loads(subprocess.run(["qpdf", "--json=2", path], check=True, capture_output=True).stdout)
    objects = doc["qpdf"][1]

    def resolve(value):
        while isinstance(value, str) and value.endswith(" R") and "obj:" + value in objects:
            entry = objects["obj:" + value]
            value = entry["stream"]["dict"] if "stream" in entry else entry.get("value")
        return value

    for page in doc["pages"]:
        resources = resolve(resolve(page["object"]).get("/Resources")) or {}
        xobjects = resolve(resources.get("/XObject")) or {}
        forms = sorted(ref for ref in xobjects.values()
                       if (resolve(ref) or {}).get("/Subtype") == "/Form")
        print(", ".join(forms))


if __name__ == "__main__":
    main(sys.argv[1])
