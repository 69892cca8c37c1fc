// Sample-catalogue jobs run by script (see SampleJobHost.h).
#include "tests/support/SampleJobHost.h"

#include <algorithm>
#include <sstream>

#include "platform/sdk/HostClock.h"
#include "platform/sdk/CIdleTask.h"

namespace test_support {

namespace {

// Runs catalogue jobs through one fixed script and turns the lines it prints into a
// SampleJobOutcome. StartWith lays out the folder and starts the host; Run then passes each
// SampleJob as script arguments, and can be called again on the same host. The script throws at
// the first step that answers nonzero and prints its facts only after polling the session, at most
// 20000 times, so a failed step leaves the lists of codes, reasons and outputs empty.
const fs::path kSample = fs::path(VDP_SOURCE_DIR) / "samples" / "merge";

// Prints one line per fact: "code N", "reason TEXT", "output PATH" and
// "outputname NAME" (texts 4 and 1 of an output-list entry).
constexpr const char* kJobScript = R"(
function arg(n) { return app.scriptArgs.isDefined(n) ? app.scriptArgs.get(n) : ""; }
function step(what, result) {
    if (result[0] !== 0)
        throw new Error(what + " answered " + result[0]);
    return result;
}
var kind = arg("KIND");
var doc = app.open(arg("SAMPLES") + "/" + arg("DOCUMENT"));
step("SetLogFile", app.SetLogFile({Mdpt: arg("LOG")}));
step("InitializeMerge", app.InitializeMerge({docu: doc}));
step("UpdateDocumentSetup", app.UpdateDocumentSetup({pnam: "Catalog", docu: doc}));
step("SetDataFile", app.SetDataFile({Mdpt: arg("SAMPLES") + "/catalog-36.csv"}));
step("SetRecordRange", app.SetRecordRange({p_SR: 1, p_ER: parseInt(arg("RECORDS")), pSFR: true}));
if (arg("COPIES"))
    step("SetRecordCopies", app.SetRecordCopies({pcop: parseInt(arg("COPIES"))}));
var params = {p_FN: arg("OUT")};
if (arg("NAME"))
    params.pBJN = arg("NAME");
if (arg("PAGESETS"))
    params.pPPJ = parseInt(arg("PAGESETS"));
if (kind === "ops") {
    params.pPTD = true;
    step("SetOptPSPrintParams", app.SetOptPSPrintParams(params));
    step("StartOptPSPrintSession", app.StartOptPSPrintSession());
} else if (kind === "ppml") {
    step("SetPPMLPrintParams", app.SetPPMLPrintParams(params));
    step("StartPPMLPrintSession", app.StartPPMLPrintSession());
} else {
    params.pPVT = false;
    params.pZip = false;
    step("SetPDFPrintParams", app.SetPDFPrintParams(params));
    step("StartPDFPrintSession", app.StartPDFPrintSession());
}
var status;
for (var polls = 0; polls < 20000; polls++) {
    status = app.GetMergeSessionStatus({ZPfi: true});
    if (status[1] === 0)
        break;
}
status.slice(20, 30).forEach(function (c) { if (c !== 0) print("code " + c); });
for (var n = 0; ; n++) {
    var e = app.GetSessionError({ZPei: n, ZPet: 4});
    if (e[0] !== 0)
        break;
    print("reason " + e[4]);
}
for (var n = 0; ; n++) {
    var o = app.GetOutputListEntry(n);
    if (o[0] !== 0)
        break;
    print("output " + o[4]);
    print("outputname " + o[1]);
}
try {
    doc.close();   // the job may have closed it
} catch (e) {
}
)";

}  // namespace

// Puts the sample's top-level files, the definitions and the script in place before the host
// starts, so that they exist whenever a plug-in looks for them. A failed start returns before the
// idle rounds.
void SampleJobHost::StartWith(const std::vector<std::string>& plugIns)
{
    for (const auto& e : fs::directory_iterator(kSample))
        if (e.is_regular_file())
            WriteFileInFolders(root / "job" / e.path().filename(), ReadFileBytes(e.path()));
    WriteFileInFolders(root / "Application Data" / "Tarnell" / "Vellanix" / "Record Definitions",
                       ReadFileBytes(kSample / "engine-definitions.txt"));
    WriteFileInFolders(root / "job.jsx", kJobScript);
    ASSERT_TRUE(StartHost(plugIns));
    // The drivers register on their first idle steps.
    for (int t = 0; t < 10; ++t) {
        // Ten rounds move the clock by 500 in all; running the due tasks after each 50 lets a task
        // that reschedules itself take several turns.
        HostClock::Advance(50);
        hostsdk::RunDueIdleTasks();
    }
}

// Needs StartWith first, for job.jsx and the files under root/job. The out folder is emptied even
// when job.folder sends the output elsewhere, and files a job wrote to such a folder stay.
SampleJobOutcome SampleJobHost::Run(const SampleJob& job)
{
    out = root / "out";
    fs::remove_all(out);
    fs::create_directories(out);
    const fs::path log = root / "merge.log";
    // Without this, a run that writes no log would return the log of the run before.
    fs::remove(log);
    std::map<std::string, std::string> args = {{"KIND", job.kind},
                                               {"OUT", job.folder.empty() ? out.string() : job.folder},
                                               {"SAMPLES", (root / "job").string()},
                                               {"DOCUMENT", job.document},
                                               {"LOG", log.string()},
                                               {"RECORDS", std::to_string(job.records)}};
    // Every argument is given, empty when not wanted: the host keeps a
    // script's arguments for the next script it runs.
    args["NAME"] = job.jobName;
    // Zero becomes an empty text because the script tests the argument as a string: "0" counts as
    // true in JavaScript, so SetRecordCopies would be called with 0.
    args["COPIES"] = job.copies ? std::to_string(job.copies) : "";
    args["PAGESETS"] = job.pageSets ? std::to_string(job.pageSets) : "";
    // The script opens the document from the job folder, so another name needs its own copy there.
    // A copy made by an earlier run is used again as it stands.
    if (!fs::exists(root / "job" / job.document))
        fs::copy_file(root / "job" / "catalog.vdoc", root / "job" / job.document);
    const ScriptRun run = RunScriptFile(root / "job.jsx", args);
    SampleJobOutcome o;
    o.ran = run.ok;
    o.error = run.error;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        // Searching back from position 0 matches only at the line's start. The space belongs to
        // each prefix, so "outputname a.pdf" does not pass for an "output " line. Lines with no
        // known prefix are dropped.
        if (line.rfind("code ", 0) == 0)
            o.codes.push_back(std::stoi(line.substr(5)));
        else if (line.rfind("reason ", 0) == 0)
            o.reasons.push_back(line.substr(7));
        else if (line.rfind("output ", 0) == 0)
            o.outputs.push_back(line.substr(7));
        else if (line.rfind("outputname ", 0) == 0)
            o.outputNames.push_back(line.substr(11));
    }
    // A missing log leaves o.log empty.
    if (fs::exists(log)) {
        o.log = ReadFileBytes(log);
        for (char& c : o.log)
            if (c == '\r')
                c = '\n';
    }
    return o;
}

// Compares plain name endings, so the dot must be part of `extension`. Only files directly in
// root/job are left out, which covers the document copies Run makes there; files elsewhere under
// root count, from earlier runs too.
std::vector<fs::path> SampleJobHost::FilesEndingWith(const std::string& extension) const
{
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const std::string name = e.path().filename().string();
        // The size test comes first because the subtraction would wrap for a name shorter than the
        // extension. For "a.pdf" and ".pdf" the comparison starts at 5 - 4 = 1.
        if (e.is_regular_file() && e.path().parent_path() != root / "job" && name.size() >= extension.size() &&
            name.compare(name.size() - extension.size(), extension.size(), extension) == 0)
            files.push_back(e.path());
    }
    // Directory iteration has no fixed order; sorting gives tests a stable one.
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace test_support
