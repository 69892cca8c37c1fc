// One output job of the sample catalogue, as a print shop's script runs it:
// opens the tagged catalogue, opens a merge session with the "Catalog"
// definition and its data file, sets one kind of output into OUT, starts the
// print session and follows it to its end, then names the files it wrote.
//   KIND     pdf | pdf-split | stamp | impose | ppml | ppml-zip | ops | print
//   SAMPLES  the folder that holds merge/ (a copy: the job saves into it)
//   OUT      the output folder
//   PRINTER  the CUPS queue (print only)
//   TEMPLATE the imposition template PDF (impose only)
// The checks of what it wrote are check.py's, with tools that share no code
// with the suite.
function arg(name) {
    return app.scriptArgs.isDefined(name) ? app.scriptArgs.get(name) : "";
}
function step(what, result) {
    console.log("job: " + what + ": " + JSON.stringify(result));
    if (result[0] !== 0)
        throw new Error(what + " answered status " + result[0]);
    return result;
}
var kind = arg("KIND"), out = arg("OUT"), samples = arg("SAMPLES");

var doc = app.open(samples + "/merge/catalog.vdoc");
step("InitializeMerge", app.InitializeMerge({docu: doc}));
step("UpdateDocumentSetup", app.UpdateDocumentSetup({pnam: "Catalog", docu: doc}));
var data = step("SetDataFile", app.SetDataFile({Mdpt: samples + "/merge/catalog-36.csv"}));
step("SetRecordRange", app.SetRecordRange({p_SR: 1, p_ER: data[1] - 1, pSFR: true}));

if (kind === "pdf" || kind === "stamp") {
    step("SetPDFPrintParams", app.SetPDFPrintParams({p_FN: out, pPVT: true, pMet: true, pZip: false}));
    step("StartPDFPrintSession", app.StartPDFPrintSession());
} else if (kind === "impose") {
    step("SetPDFPrintParams", app.SetPDFPrintParams({p_FN: out, pPVT: false, pZip: false, impt: arg("TEMPLATE")}));
    step("StartPDFPrintSession", app.StartPDFPrintSession());
} else if (kind === "pdf-split") {
    step("SetPDFPrintParams", app.SetPDFPrintParams({p_FN: out, pPPJ: -1, pPVT: false, pZip: false}));
    step("StartPDFPrintSession", app.StartPDFPrintSession());
} else if (kind === "print") {
    step("SetPDFPrintParams", app.SetPDFPrintParams({p_FN: out, p_PN: arg("PRINTER"), pBJN: arg("JOBNAME"),
                                                     pPVT: false, pZip: false}));
    step("StartPDFPrintSession", app.StartPDFPrintSession());
} else if (kind === "ppml" || kind === "ppml-zip") {
    step("SetPPMLPrintParams", app.SetPPMLPrintParams({p_FN: out, pZip: kind === "ppml-zip"}));
    step("StartPPMLPrintSession", app.StartPPMLPrintSession());
} else if (kind === "ops") {
    step("SetOptPSPrintParams", app.SetOptPSPrintParams({p_FN: out, pPTD: true}));
    step("StartOptPSPrintSession", app.StartOptPSPrintSession());
} else {
    throw new Error("unknown KIND " + kind);
}

var status;
for (var polls = 1; polls <= 20000; polls++) {
    status = app.GetMergeSessionStatus({ZPfi: true});
    if (status[1] === 0)
        break;
}
var errors = status.slice(20, 30).filter(function (e) { return e !== 0; });
console.log("job: ended: status " + status[0] + ", " + status[7] + " page set(s) printed, " + status[6] +
            " omitted" + (errors.length ? ", error codes " + errors.join(" ") : ""));
if (errors.length)
    throw new Error("the session ended with error codes " + errors.join(" "));
// The session ran inside this script: its arguments are still its own.
if (arg("KIND") !== kind || arg("OUT") !== out || arg("SAMPLES") !== samples)
    throw new Error("the print session changed the script's arguments");

if (kind === "stamp") {
    // Every page's record number in its lower right corner.
    var stamps = [];
    for (var p = 1; p < data[1]; p++)
        stamps.push({page: p, type: "text-single", value: "STAMP-" + p, fName: "DejaVu Sans", fSize: 10,
                     pos: {x: 500, y: 30}});
    var pdf = app.GetOutputListEntry(0)[4];
    step("StampPDFText", app.StampPDFText(pdf, JSON.stringify({version: 1, text: stamps}), "", 0,
                                          out + "/stamped.pdf"));
}
var n = 0;
for (var entry = app.GetOutputListEntry(0); entry[0] === 0; entry = app.GetOutputListEntry(++n))
    console.log("job: output " + (n + 1) + ": " + entry[4]);
try {
    doc.close();
} catch (e) {
}
