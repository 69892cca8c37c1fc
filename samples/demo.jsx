// The sample job: opens the sample letter, adds a personalised line, saves the
// result into the output folder, and reads it back to show what was saved.
var out = app.scriptArgs.get("OUT");
var samples = app.scriptArgs.get("SAMPLES");

var doc = app.open(samples + "/Letter.vdoc");
var page = doc.pages.item(0);
page.textFrames.add({geometricBounds: [420, 72, 460, 523],
                     contents: "Printed for record 1 of the sample data."});
doc.saveACopy(out + "/Letter-merged.vdoc");
doc.close();

var check = app.open(out + "/Letter-merged.vdoc");
var frames = check.pages.item(0).textFrames;
$.writeln("demo: " + check.name + " has " + check.pages.length + " page(s) and " +
          frames.length + " text frame(s):");
for (var i = 0; i < frames.length; i++)
    $.writeln("  " + frames.item(i).contents);
check.close();
