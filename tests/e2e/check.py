#!/usr/bin/env python3
"""Checks what one sample job wrote, with tools that share no code with the
suite: qpdf (structure and the document-part tree), pdftotext and pdffonts
(poppler), pdftoppm with ZXingReader (each page's bar codes), xmllint (the
PPML job file), unzip, and Ghostscript (PostScript, the EPS objects, and the
PPML job put together page by page from its marks).

    check.py KIND OUTPUT_FOLDER DATA_FILE [PRINTED_PDF]

Every record of the data file must come out as one page, in order, showing
its name, city and price, its Id as a Code 128, its Ean as an EAN-13 and its URL as
a QR Code. Exits 0 when all holds, 1 with the reasons otherwise.
"""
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
# Frames of the sample page (points from the top left): where the EAN-13 is;
# ZXingReader reads it alone from that part of the page.
EAN_FRAME = (36, 480, 400, 540)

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


def check_print(printed, records):
    if not printed or not os.path.exists(printed):
        fail("print: cups-pdf wrote no file")
        return
    if run(["qpdf", "--check", printed]).returncode != 0:
        fail("print: qpdf --check fails")
    if page_count(printed) != len(records):
        fail("print: %d pages printed for %d records" % (page_count(printed), len(records)))
        return
    # The queue's filters may draw the pages as pictures, so the printed file
    # need have no text: each page's codes say whose page it is.
    check_pages(printed, records, "print", texts=False)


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
        check_print(sys.argv[4] if len(sys.argv) > 4 else "", records)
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
