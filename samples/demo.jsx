// The sample job: a scripted merge of the sample catalogue into PDF. It opens
// the tagged catalogue, opens a merge session on it with the "Catalog" record
// definition and its data file of 36 records, sets the PDF output into the
// output folder, starts the print session, follows it until it is over and
// says what it produced. Run with OUT=<folder for what it writes> and
// SAMPLES=<folder of the sample files>; without them it reads the files beside
// it and writes into the out folder beside it. The engine must have the "Catalog" definition
// (merge/engine-definitions.txt as its Record Definitions; scripts/demo puts
// it there).
function argOr(name, fallback) {
    var value = app.scriptArgs.isDefined(name) ? app.scriptArgs.get(name) : "";
    return value !== "" ? value : fallback;
}
// Paths handed to plug-in methods are taken as they are, so relative ones
// are made absolute here, against the script's folder.
var here = app.activeScript.replace(/\/[^\/]*$/, "");
function absolute(path) { return path.charAt(0) === "/" ? path : here + "/" + path; }
var out = absolute(argOr("OUT", "out"));
var samples = absolute(argOr("SAMPLES", "."));
console.log("demo: the samples in " + samples + ", the output folder " + out);

// Each method answers a list whose first element is the status (0: done).
function step(what, result) {
    console.log("demo: " + what + ": " + JSON.stringify(result));
    if (result[0] !== 0)
        throw new Error(what + " answered status " + result[0]);
    return result;
}

var doc = app.open(samples + "/merge/catalog.vdoc");
var init = step("InitializeMerge", app.InitializeMerge({docu: doc}));
console.log("demo:   " + init[1] + " variable links, " + init[2] + " record(s) per document");
step("UpdateDocumentSetup", app.UpdateDocumentSetup({pnam: "Catalog", docu: doc}));
var data = step("SetDataFile", app.SetDataFile({Mdpt: samples + "/merge/catalog-36.csv"}));
console.log("demo:   the data file has " + data[1] + " lines, the header among them");
step("SetRecordRange", app.SetRecordRange({p_SR: 1, p_ER: data[1] - 1, pSFR: true}));
step("SetPDFPrintParams", app.SetPDFPrintParams({p_FN: out, pPVT: true, pMet: true, pZip: false}));
step("StartPDFPrintSession", app.StartPDFPrintSession());

// The run goes on in the engine's idle steps; each poll runs one.
var status;
for (var polls = 1; polls <= 10000; polls++) {
    status = app.GetMergeSessionStatus({ZPfi: true});
    if (status[1] === 0)
        break;
}
var errors = status.slice(20, 30).filter(function (e) { return e !== 0; });
console.log("demo: the session ended after " + polls + " poll(s): status " + status[0] + ", " +
            status[7] + " page set(s) printed, " + status[6] + " omitted" +
            (errors.length ? ", error codes " + errors.join(" ") + " (1: job cancelled, 2: page omitted, " +
                             "3: record skipped)" : ""));

var n = 0;
for (var entry = app.GetOutputListEntry(0); entry[0] === 0; entry = app.GetOutputListEntry(++n))
    console.log("demo: output " + (n + 1) + ": " + entry[4] + (entry[5] ? " (moved to " + entry[5] + ")" : ""));
// The print job reopened the document from its file, so the object the
// script opened may be closed already.
try {
    doc.close();
} catch (e) {
}
if (n === 0)
    throw new Error("the print session produced no output file");
