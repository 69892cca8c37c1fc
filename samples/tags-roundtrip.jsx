// Tags round trip: puts a frame slug holding a link record on a frame, data
// tags on a run of text, on a table and on a cell, saves and reopens the
// document, moves the tagged text through a tagged-text file, and prints what
// came back. Run with OUT=<folder for the files it writes>; without it the
// files go into the out folder beside this script.
function argOr(name, fallback) {
    var value = app.scriptArgs.isDefined(name) ? app.scriptArgs.get(name) : "";
    return value !== "" ? value : fallback;
}
var out = argOr("OUT", "out");

// A keyed blob: {total, version 1} and one item {length, tag, data}.
function be32(n) {
    var s = "";
    for (var shift = 24; shift >= 0; shift -= 8) {
        var b = (n >>> shift) & 255;
        s += (b < 16 ? "0" : "") + b.toString(16);
    }
    return s;
}
function ascii(text) {
    var s = "";
    for (var i = 0; i < text.length; i++)
        s += text.charCodeAt(i).toString(16);
    return s;
}
function keyedBlob(tag, dataHex) {
    var item = be32(dataHex.length / 2) + ascii(tag) + dataHex;
    return be32(item.length / 2) + be32(1) + item;
}

var doc = app.documents.add();
var page = doc.pages.item(0);
var frame = page.textFrames.add({geometricBounds: [72, 72, 200, 400],
                                 contents: "Dear customer, your total is due."});
var table = frame.tables.add({bodyRowCount: 2, columnCount: 2});
table.cells[1].contents = "Amount";

// The slug is written in lower case with line breaks; it reads back in upper case.
frame.CVsd = keyedBlob("WZKp", "00010203").toLowerCase().replace(/(.{16})/g, "$1\n");
frame.texts[0].characters.itemByRange(5, 12).CVvl = ["1234", "dead"];
table.KRta = ["77", "0a0b0c"];
table.cells[1].KRta = ["78", "0d"];
table.cells[1].texts[0].CVvl = ["79", "beef"];

var slug = frame.CVsd;
doc.save(out + "/tags.vdoc");
doc.close();

var again = app.open(out + "/tags.vdoc");
var f = again.pages.item(0).textFrames.item(0);
var t = f.tables[0];
$.writeln("slug same: " + (f.CVsd === slug));
$.writeln("slug: " + f.CVsd);
$.writeln("text tag: " + f.texts[0].characters.itemByRange(5, 12).CVvl.join(" "));
$.writeln("untagged: " + f.texts[0].characters.itemByRange(0, 3).CVvl);
$.writeln("table tag: " + t.KRta.join(" "));
$.writeln("cell tag: " + t.cells[1].KRta.join(" "));
$.writeln("cell text tag: " + t.cells[1].texts[0].CVvl.join(" "));

f.exportTaggedText(out + "/tags.txt");
var copy = again.pages.item(0).textFrames.add({geometricBounds: [300, 72, 400, 400]});
copy.importTaggedText(out + "/tags.txt");
$.writeln("imported: " + copy.contents);
$.writeln("imported tag: " + copy.texts[0].characters.itemByRange(5, 12).CVvl.join(" "));
again.close();
