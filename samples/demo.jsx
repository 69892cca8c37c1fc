// The sample job: opens the sample letter, adds a personalised line, saves the
// result into the output folder, and reads it back to show what was saved.
// Run with OUT=<folder for what it writes> and SAMPLES=<folder of the sample
// files>; without them it reads the files beside it and writes into the out
// folder beside it (relative paths are taken against the script's folder).
function argOr(name, fallback) {
    var value = app.scriptArgs.isDefined(name) ? app.scriptArgs.get(name) : "";
    return value !== "" ? value : fallback;
}
var out = argOr("OUT", "out");
var samples = argOr("SAMPLES", ".");

var doc = app.open(samples + "/Letter.vdoc");
var page = doc.pages.item(0);
page.textFrames.add({geometricBounds: [420, 72, 460, 523],
                     contents: "Printed for record 1 of the sample data."});
doc.saveACopy(out + "/Letter-merged.vdoc");
doc.close();

var check = app.open(out + "/Letter-merged.vdoc");
var frames = check.pages.item(0).textFrames;
console.log("demo: " + check.name + " has " + check.pages.length + " page(s) and " +
            frames.length + " text frame(s):");
for (var i = 0; i < frames.length; i++)
    console.log("  " + frames.item(i).contents);
check.close();
