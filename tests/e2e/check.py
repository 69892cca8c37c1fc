#!/usr/bin/env python3
"""Checks what one sample job wrote, with tools that share no code with the
suite: qpdf (structure and the document-part tree), pdftotext and pdffonts
(poppler), pdftoppm with ZXingReader (each page's bar codes), xmllint (the
PPML job file), unzip, and Ghostscript (PostScript, the EPS objects, and the
PPML job put together page by page from its marks).

    check.py KIND OUTPUT_FOLDER DATA_FILE [PRINTED_PDF | DIRECT_PDF]

Every record of the data file must come out as one page, in order, showing
its name, city and price, its Id as a Code 128 with the Id under it, its Ean
as an EAN-13 with its 13 digits under the bars and its URL as a QR Code. Exits
0 when all holds, 1 with the reasons otherwise.
"""
import collections
import csv
import glob
import json
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

URL_PREFIX = "https://example.com/p/"
# Frames of the sample page (points from the top left): where the EAN-13 is
# (ZXingReader reads it alone from that part of the page), and the text
# under the Code 128.
EAN_FRAME = (36, 480, 400, 540)
CODE128_TEXT_FRAME = (36, 446, 400, 462)
# The lit segments of each digit (a top, b top right, c bottom right, d
# bottom, e bottom left, f top left, g middle), and where each is looked at
# in a digit's box (fractions of its width and height).
SEVEN_SEGMENTS = {'abcdef': '0', 'bc': '1', 'abdeg': '2', 'abcdg': '3', 'bcfg': '4', 'acdfg': '5',
                  'acdefg': '6', 'abc': '7', 'abcdefg': '8', 'abcdfg': '9'}
SEGMENT_AT = {'a': (0.5, 0.06), 'b': (0.9, 0.25), 'c': (0.9, 0.75), 'd': (0.5, 0.94), 'e': (0.1, 0.75),
              'f': (0.1, 0.25), 'g': (0.5, 0.5)}

failures = []


def fail(text):
    failures.append(text)


def run(args, **kw):
    return subprocess.run(args, capture_output=True, text=True, errors="replace", **kw)


def ean13(digits):
    """The EAN-13 of 12 digits, with its check digit."""
    total = sum(int(d) * (3 if i % 2 else 1) for i, d in enumerate(digits))
    return digits + str((10 - total % 10) % 10)


def records_of(data_file):
    with open(data_file, newline="", encoding="utf-8") as f:
        return list(csv.DictReader(f))


def page_count(pdf):
    m = re.search(r"Pages:\s+(\d+)", run(["pdfinfo", pdf]).stdout)
    return int(m.group(1)) if m else -1


def decode(png, fmt):
    out = run(["ZXingReader", "-1", "-format", fmt, png]).stdout
    m = re.search(r'"(.*)"\s*$', out.strip())
    return m.group(1) if m else ""


def dark_rows(pgm):
    """The width of a grey PGM picture and its rows as bit masks, bit x set
    where the pixel in column x is dark."""
    with open(pgm, "rb") as f:
        data = f.read()
    m = re.match(rb"P5\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
    if not m:
        return 0, []
    width, height, white = (int(v) for v in m.groups())
    pixels = data[m.end():]
    dark = bytes(ord("1") if v < white // 2 else ord("0") for v in range(256))
    return width, [int(pixels[y * width:(y + 1) * width].translate(dark)[::-1] or b"0", 2) for y in range(height)]


def runs(mask, width, gap=1):
    """(first, last) column of each run of set bits; runs closer than gap
    join."""
    found = []
    for x in range(width):
        if mask >> x & 1:
            if found and x - found[-1][1] <= gap:
                found[-1][1] = x
            else:
                found.append([x, x])
    return found


def ean_digits_under_bars(pgm):
    """The digits drawn under the EAN-13's bars in a picture of its part of
    the page, read as seven-segment digits and grouped as they stand: the one
    left of the first guard, the six of each half between the guards
    ("4 006381 331012"); or what went wrong."""
    width, rows = dark_rows(pgm)
    counts = [bin(r).count("1") for r in rows]
    # The rows through the bars are the same row most often; the data bars
    # end where most of its dark columns stop, the guards go on.
    most = collections.Counter(r for r in rows if r).most_common(1)
    if not most:
        return "no symbol"
    top = rows.index(most[0][0])
    end = next((y for y in range(top, len(rows)) if counts[y] < counts[top] // 2), len(rows) - 1)
    bars = runs(rows[top], width)
    module = bars[0][1] - bars[0][0] + 1
    # The symbol's columns: its bars, the leading digit's nine modules before
    # them and a little after.
    lo, hi = max(0, bars[0][0] - 12 * module), min(width, bars[-1][1] + 2 * module)
    window = ((1 << (hi - lo)) - 1) << lo
    below = rows[end + 1] & window if end + 1 < len(rows) else 0
    guards = below | below << 1 | below >> 1
    last = end
    while last + 1 < len(rows) and rows[last + 1] & window:
        last += 1
    ink = {y: rows[y] & window & ~guards for y in range(end + 1, last + 1)}
    digit_rows = [y for y in sorted(ink) if ink[y]]
    if not digit_rows:
        return "nothing under the bars"
    first, last = digit_rows[0], digit_rows[-1]
    if first <= end + 1:
        return "the digits touch the bars"
    columns = 0
    for y in digit_rows:
        columns |= ink[y]
    cells = runs(columns, width)
    size = max(b - a for a, b in cells) + 1
    read = ""
    for a, b in cells:
        left = b + 1 - size   # a narrow digit (the 1) stands at the right of its box
        lit = ""
        for seg, (fx, fy) in sorted(SEGMENT_AT.items()):
            x, y = left + int(fx * (size - 1)), first + int(fy * (last - first))
            if any(rows[j] >> max(0, x - 1) & 7 for j in range(y - 1, y + 2)):
                lit += seg
        read += SEVEN_SEGMENTS.get(lit, "?")
    # Guard bars lie one module apart, the three guards 42 modules apart.
    groups = runs(guards, width, gap=4 * module)
    if len(groups) != 3:
        return "%d guards" % len(groups)
    grouped = [[], [], [], []]
    for (a, b), d in zip(cells, read):
        grouped[sum(1 for g in groups if g[0] < a)].append(d)
    return " ".join("".join(g) for g in grouped if g)


def check_pages(pdf, records, what, first_page=1, texts=True):
    """Page first_page + i shows record i: its texts and its three codes."""
    with tempfile.TemporaryDirectory() as tmp:
        for i, r in enumerate(records):
            page = first_page + i
            where = "%s page %d (record %s)" % (what, page, r["Id"])
            text = run(["pdftotext", "-f", str(page), "-l", str(page), pdf, "-"]).stdout
            for field in ("Name", "City") if texts else ():
                if r[field] not in text:
                    fail("%s: no %s %r in %r" % (where, field, r[field], text[:200]))
            if texts:
                left, top, right, bottom = CODE128_TEXT_FRAME
                under = run(["pdftotext", "-f", str(page), "-l", str(page), "-x", str(left), "-y", str(top),
                             "-W", str(right - left), "-H", str(bottom - top), pdf, "-"]).stdout.strip()
                if under != r["Id"]:
                    fail("%s: under the Code 128 reads %r, not %r" % (where, under, r["Id"]))
            # Every price the same way, whole ones too: the amount, a space
            # and the currency. (Raised cents may be read as a word of their
            # own.)
            flat = re.sub(r"(\d\.)\s+(\d\d)", r"\1\2", re.sub(r"\s+", " ", text))
            if texts and "%s EUR only." % r["Price"] not in flat:
                fail("%s: the price reads %r" % (where, re.findall(r"now at (.*?) only", flat)))
            whole = os.path.join(tmp, "page")
            run(["pdftoppm", "-r", "150", "-gray", "-png", "-singlefile", "-f", str(page), "-l", str(page), pdf,
                 whole])
            for fmt, want in (("Code128", r["Id"]), ("QRCode", URL_PREFIX + r["Id"])):
                got = decode(whole + ".png", fmt)
                if got != want:
                    fail("%s: %s reads %r, not %r" % (where, fmt, got, want))
            px = lambda pt: str(int(pt * 100 / 72))
            left, top, right, bottom = EAN_FRAME
            crop = os.path.join(tmp, "ean")
            run(["pdftoppm", "-r", "100", "-gray", "-png", "-singlefile", "-f", str(page), "-l", str(page),
                 "-x", px(left - 18), "-y", px(top - 18), "-W", px(right - left + 36), "-H", px(bottom - top + 36),
                 pdf, crop])
            want = ean13(r["Ean"])
            got = decode(crop + ".png", "EAN-13")
            if got != want:
                fail("%s: EAN-13 reads %r, not %r" % (where, got, want))
            # Its digits under the bars, as a reader sees them. (A printer may
            # move the page's content towards the paper's edge.)
            px = lambda pt: str(int(pt * 300 / 72))
            run(["pdftoppm", "-r", "300", "-gray", "-singlefile", "-f", str(page), "-l", str(page),
                 "-x", "0", "-y", px(top - 18), "-W", px(right + 18), "-H", px(bottom - top + 36), pdf, crop])
            shown = ean_digits_under_bars(crop + ".pgm")
            if shown != "%s %s %s" % (want[0], want[1:7], want[7:]):
                fail("%s: the EAN-13's digits read %r, not %s" % (where, shown, want))


def check_pdf_file(pdf, what):
    if run(["qpdf", "--check", pdf]).returncode != 0:
        fail("%s: qpdf --check fails" % what)
    fonts = run(["pdffonts", pdf]).stdout.splitlines()[2:]
    for line in fonts:
        cols = line.split()
        # name type [type...] encoding emb sub uni object ID
        if len(cols) >= 7 and cols[-5] != "yes":
            fail("%s: font not embedded: %s" % (what, line))


def pdf_objects(pdf):
    got = run(["qpdf", "--json", "--json-key=qpdf", pdf])
    return json.loads(got.stdout)["qpdf"][1]


def deref(objects, value):
    while isinstance(value, str) and value.endswith(" R"):
        value = objects.get("obj:" + value, {}).get("value")
    return value


def check_document_parts(pdf, records, what):
    """The catalog's document-part tree has one leaf per record, each leaf's
    /Start and /End on the record's page, and each page names its leaf."""
    objects = pdf_objects(pdf)
    trailer = objects["trailer"]["value"]
    catalog = deref(objects, trailer["/Root"])
    root = deref(objects, catalog.get("/DPartRoot"))
    if not root:
        fail("%s: no /DPartRoot in the catalog" % what)
        return
    pages = []

    def walk_pages(node):
        node = deref(objects, node)
        if node.get("/Type") == "/Pages":
            for kid in node["/Kids"]:
                walk_pages(kid)
        else:
            pages.append(node)

    page_refs = []

    def walk_page_refs(ref):
        node = deref(objects, ref)
        if node.get("/Type") == "/Pages":
            for kid in node["/Kids"]:
                walk_page_refs(kid)
        else:
            page_refs.append(ref)

    walk_page_refs(catalog["/Pages"])
    leaves = []

    def walk_parts(ref):
        node = deref(objects, ref)
        kids = node.get("/DParts")
        if kids:
            for row in deref(objects, kids):
                for kid in deref(objects, row):
                    walk_parts(kid)
        else:
            leaves.append((ref, node))

    walk_parts(root.get("/DPartRootNode"))
    if len(leaves) != len(records):
        fail("%s: %d document-part leaves for %d records" % (what, len(leaves), len(records)))
    for n, (ref, leaf) in enumerate(leaves):
        start, end = leaf.get("/Start"), leaf.get("/End", leaf.get("/Start"))
        if start is None:
            fail("%s: leaf %d has no /Start" % (what, n + 1))
            continue
        if n < len(page_refs) and (start != page_refs[n] or end != page_refs[n]):
            fail("%s: leaf %d spans %s to %s, not page %d" % (what, n + 1, start, end, n + 1))
        page = deref(objects, start)
        if page.get("/DPart") != ref:
            fail("%s: page %d does not name its leaf" % (what, n + 1))


def one(pattern, what):
    files = sorted(glob.glob(pattern))
    if len(files) != 1:
        fail("%s: %d files match %s" % (what, len(files), pattern))
        return None
    return files[0]


def check_pdf(out, records):
    pdf = one(os.path.join(out, "*_1-%d.pdf" % len(records)), "pdf")
    if not pdf:
        return
    check_pdf_file(pdf, "pdf")
    if page_count(pdf) != len(records):
        fail("pdf: %d pages for %d records" % (page_count(pdf), len(records)))
    check_document_parts(pdf, records, "pdf")
    check_pages(pdf, records, "pdf")


def check_direct(out, records, direct):
    """The benchmark's direct drawing of the same records reads as the
    merge's PDF: the same text page by page, and its codes read as the
    merge's must."""
    merged = one(os.path.join(out, "*_1-%d.pdf" % len(records)), "pdf")
    if not merged or not direct:
        fail("direct: no merged PDF or no direct drawing")
        return
    check_pdf_file(direct, "direct")
    if page_count(direct) != page_count(merged):
        fail("direct: %d pages, the merge %d" % (page_count(direct), page_count(merged)))
        return
    for page in range(1, page_count(merged) + 1):
        texts = [run(["pdftotext", "-f", str(page), "-l", str(page), pdf, "-"]).stdout for pdf in (merged, direct)]
        if texts[0] != texts[1]:
            fail("direct: page %d reads %r, the merge %r" % (page, texts[1][:300], texts[0][:300]))
    check_pages(direct, records, "direct")


def check_stamp(out, records):
    pdf = os.path.join(out, "stamped.pdf")
    if not os.path.exists(pdf):
        fail("stamp: no stamped.pdf")
        return
    check_pdf_file(pdf, "stamp")
    check_document_parts(pdf, records, "stamp")
    for i in range(len(records)):
        text = run(["pdftotext", "-f", str(i + 1), "-l", str(i + 1), pdf, "-"]).stdout
        if "STAMP-%d" % (i + 1) not in text:
            fail("stamp: page %d lacks its stamp" % (i + 1))
    check_pages(pdf, records, "stamp")
    source = one(os.path.join(out, "*_1-%d.pdf" % len(records)), "stamp source")
    if source and os.path.getsize(pdf) > 2 * os.path.getsize(source):
        fail("stamp: %d bytes from %d" % (os.path.getsize(pdf), os.path.getsize(source)))


def check_impose(out, records):
    """The file the job lists is imposed two up: sheet k holds records 2k-1
    and 2k, left and right."""
    pdf = one(os.path.join(out, "*-imposed.pdf"), "impose")
    if not pdf:
        return
    check_pdf_file(pdf, "impose")
    sheets = (len(records) + 1) // 2
    if page_count(pdf) != sheets:
        fail("impose: %d sheets for %d records" % (page_count(pdf), len(records)))
        return
    size = re.search(r"Page size:\s+([\d.]+) x ([\d.]+)", run(["pdfinfo", pdf]).stdout)
    if not size or (round(float(size.group(1))), round(float(size.group(2)))) != (1224, 792):
        fail("impose: the sheet is %s" % (size.group(0) if size else "unknown"))
    for k in range(sheets):
        for side, r in enumerate(records[2 * k:2 * k + 2]):
            text = run(["pdftotext", "-f", str(k + 1), "-l", str(k + 1), "-x", str(side * 612), "-y", "0",
                        "-W", "612", "-H", "792", pdf, "-"]).stdout
            for field in ("Name", "City"):
                if r[field] not in text:
                    fail("impose sheet %d %s: no %s %r" % (k + 1, ("left", "right")[side], field, r[field]))


def check_split(out, records):
    """One file per record, named by its record number, its one page the
    record's."""
    files = sorted(glob.glob(os.path.join(out, "*.pdf")))
    if len(files) != len(records):
        fail("pdf-split: %d files for %d records: %s" % (len(files), len(records), files[:5]))
        return
    for n, r in enumerate(records, start=1):
        pdf = one(os.path.join(out, "*_%d-%d.pdf" % (n, n)), "pdf-split record %d" % n)
        if not pdf:
            continue
        check_pdf_file(pdf, "pdf-split " + os.path.basename(pdf))
        if page_count(pdf) != 1:
            fail("pdf-split: %s has %d pages" % (pdf, page_count(pdf)))
            continue
        check_pages(pdf, [r], "pdf-split " + os.path.basename(pdf))


def eps_body(path):
    with open(path, "rb") as f:
        return f.read().decode("latin-1")


def compose_ppml(job_file, folder, ps_path):
    """The PPML job put together: each PAGE one PostScript page of its marks,
    each mark's object (inline or through its occurrence) drawn at the mark
    and object positions, inside its clip rectangle."""
    tree = ET.parse(job_file)
    occurrences = {}
    for reusable in tree.iter("REUSABLE_OBJECT"):
        obj = reusable.find("OBJECT")
        for occ in reusable.iter("OCCURRENCE"):
            occurrences[occ.get("Name")] = obj
    pages = 0
    with open(ps_path, "w", encoding="latin-1") as ps:
        ps.write("%!PS\n<< /PageSize [612 792] >> setpagedevice\n")
        for page in tree.iter("PAGE"):
            pages += 1
            for mark in page.findall("MARK"):
                mx, my = (float(v) for v in mark.get("Position", "0 0").split())
                ref = mark.find("OCCURRENCE_REF")
                obj = occurrences.get(ref.get("Ref")) if ref is not None else mark.find("OBJECT")
                if obj is None:
                    raise ValueError("a mark without its object")
                ox, oy = (float(v) for v in obj.get("Position", "0 0").split())
                src = obj.find("SOURCE/EXTERNAL_DATA").get("Src")
                ps.write("gsave %g %g translate\n" % (mx + ox, my + oy))
                clip = obj.find("VIEW/CLIP_RECT")
                if clip is not None:
                    x1, y1, x2, y2 = (float(v) for v in clip.get("Rectangle").split())
                    ps.write("%g %g %g %g rectclip\n" % (x1, y1, x2 - x1, y2 - y1))
                ps.write("save /showpage {} def\n%%BeginDocument: " + src + "\n")
                ps.write(eps_body(os.path.join(folder, src)))
                ps.write("\n%%EndDocument\nrestore grestore\n")
            ps.write("showpage\n")
    return pages


def check_ppml_folder(folder, records, what):
    job_file = one(os.path.join(folder, "*.ppml"), what)
    if not job_file:
        return
    lint = run(["xmllint", "--noout", "--nonet", job_file])
    if lint.returncode != 0:
        fail("%s: xmllint: %s" % (what, lint.stderr[:500]))
        return
    for src in re.findall(r'Src="([^"]+)"', open(job_file, encoding="utf-8").read()):
        path = os.path.join(folder, src)
        if not os.path.exists(path):
            fail("%s: the object %s is missing" % (what, src))
            return
        box = run(["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=bbox", path])
        if box.returncode != 0:
            fail("%s: Ghostscript cannot run %s: %s" % (what, src, box.stderr[:300]))
    with tempfile.TemporaryDirectory() as tmp:
        ps = os.path.join(tmp, "job.ps")
        pages = compose_ppml(job_file, folder, ps)
        if pages != len(records):
            fail("%s: %d pages for %d records" % (what, pages, len(records)))
        pdf = os.path.join(tmp, "job.pdf")
        gs = run(["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite", "-o", pdf, ps])
        if gs.returncode != 0:
            fail("%s: Ghostscript cannot draw the job: %s" % (what, gs.stderr[:500]))
            return
        check_pages(pdf, records, what)


def check_ppml(out, records):
    check_ppml_folder(out, records, "ppml")


def check_ppml_zip(out, records):
    archive = one(os.path.join(out, "*.zip"), "ppml-zip")
    if not archive:
        return
    if glob.glob(os.path.join(out, "*.ppml")):
        fail("ppml-zip: the job file is outside its container")
    with tempfile.TemporaryDirectory() as tmp:
        if run(["unzip", "-q", "-o", archive, "-d", tmp]).returncode != 0:
            fail("ppml-zip: unzip fails")
            return
        check_ppml_folder(tmp, records, "ppml-zip")


def check_postscript(ps, records, what):
    with tempfile.TemporaryDirectory() as tmp:
        pdf = os.path.join(tmp, "job.pdf")
        gs = run(["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite", "-o", pdf, ps])
        if gs.returncode != 0:
            fail("%s: Ghostscript: %s" % (what, gs.stderr[:500]))
            return
        if page_count(pdf) != len(records):
            fail("%s: %d pages for %d records" % (what, page_count(pdf), len(records)))
            return
        check_pages(pdf, records, what)


def check_ops(out, records):
    files = [f for f in sorted(glob.glob(os.path.join(out, "*"))) if os.path.isfile(f)]
    if len(files) != 1:
        fail("ops: %d files in the output folder: %s" % (len(files), files))
        return
    with open(files[0], "rb") as f:
        if not f.read(4).startswith(b"%!"):
            fail("ops: %s is no PostScript" % files[0])
            return
    check_postscript(files[0], records, "ops")


def page_sizes(pdf):
    """Each page's size in whole points, as pdfinfo reads it."""
    out = run(["pdfinfo", "-f", "1", "-l", str(max(page_count(pdf), 1)), pdf]).stdout
    return [(round(float(w)), round(float(h))) for w, h in re.findall(r"Page\s+\d+ size:\s+([\d.]+) x ([\d.]+)", out)]


def check_print(out, printed, records):
    """The printed file: each record's page with its texts and codes (text,
    not a picture of it), on the paper of the file the job wrote."""
    if not printed or not os.path.exists(printed):
        fail("print: cups-pdf wrote no file")
        return
    if run(["qpdf", "--check", printed]).returncode != 0:
        fail("print: qpdf --check fails")
    if page_count(printed) != len(records):
        fail("print: %d pages printed for %d records" % (page_count(printed), len(records)))
        return
    job = one(os.path.join(out, "*_1-%d.pdf" % len(records)), "print: the job's file")
    if job:
        want = set(page_sizes(job))
        if len(want) != 1:
            fail("print: the job's file has pages of sizes %s" % sorted(want))
        for n, size in enumerate(page_sizes(printed), start=1):
            if size not in want:
                fail("print: page %d is printed on %d x %d, not %s" % ((n,) + size + (sorted(want),)))
    check_pages(printed, records, "print")


CHECKS = {
    "pdf": check_pdf,
    "stamp": check_stamp,
    "pdf-split": check_split,
    "impose": check_impose,
    "ppml": check_ppml,
    "ppml-zip": check_ppml_zip,
    "ops": check_ops,
}


def main():
    if len(sys.argv) < 4:
        print(__doc__, file=sys.stderr)
        return 2
    kind, out, data = sys.argv[1:4]
    records = records_of(data)
    if kind == "print":
        check_print(out, sys.argv[4] if len(sys.argv) > 4 else "", records)
    elif kind == "direct":
        check_direct(out, records, sys.argv[4] if len(sys.argv) > 4 else "")
    elif kind in CHECKS:
        CHECKS[kind](out, records)
    else:
        print("unknown kind " + kind, file=sys.stderr)
        return 2
    for f in failures[:40]:
        print("check: " + f)
    if len(failures) > 40:
        print("check: ... and %d more" % (len(failures) - 40))
    print("check %s: %d records, %s" % (kind, len(records), "ok" if not failures else "%d faults" % len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
