// The stand-in imposition script and its templates (see DizerirScript.h).
#include "tests/support/DizerirScript.h"

#include "tests/support/HostFixture.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestPDFs.h"

namespace test_support {

namespace fs = std::filesystem;

// Writes a script that answers imposition commands, reads back the journal it keeps, and makes the
// template PDFs it imposes with. The script must be in place before a command runs it, and the
// journal grows by one line per run because each run appends to the stored result value. Of the
// files listed in a command it imposes only the last, so with a Count of 3 it takes FileInfo[2],
// and job.pdf yields job-imposed.pdf. Its closing expression is the changed JSON in parentheses,
// which serves as the answer.
fs::path WriteDizerirScript(const fs::path& root, const std::string& onAdjust)
{
    const fs::path script = root / "Plug-Ins" / "Tarnell" / "Options" / "VDP" / "ZPX PDF Dizerir.jsxbin";
    WriteFileInFolders(script,
                       "var d = JSON.parse(app.scriptArgs.get('ImpositionData'));\n"
                       "app.SetScriptResultValue(app.GetScriptResultValue()[1] + d.Command + '\\t' +\n"
                       "                         d.PDFImpositionTemplatePath + '\\n');\n"
                       "if (d.Command == 'kPDFAdjustSettings') {\n" +
                           onAdjust +
                           "\n} else {\n"
                           "  var f = d.FilesToImpose.FileInfo[d.FilesToImpose.Count - 1];\n"
                           "  f.ImposedPath = f.Path.replace(/\\.pdf$/, '') + '-imposed.pdf';\n"
                           "  var r = app.ImposePDFFile(d.PDFImpositionTemplatePath, f.Path, f.ImposedPath);\n"
                           "  d.Result = f.ImposedErrorCode = r[0];\n"
                           "  if (r[0] != 0) f.ImposedErrorMessage = 'imposition failed: ' + r[0];\n"
                           "}\n"
                           "'(' + JSON.stringify(d) + ')';\n");
    return script;
}

std::string DizerirJournal(const Host& host)
{
    auto load = PlugInFunction<short (*)(char**, unsigned*)>(host, "scriptlink.so", "_Z21LoadScriptResultValuePPcPj");
    char* text = nullptr;
    unsigned length = 0;
    // A missing symbol, a nonzero status and a null text all read as an empty journal.
    if (!load || load(&text, &length) != 0 || !text)
        return std::string();
    return std::string(text, length);
}

bool WriteImpositionTemplate(const fs::path& pdf, int width, int height, const std::vector<std::array<int, 4>>& frames)
{
    std::string list;
    for (size_t i = 0; i < frames.size(); ++i) {
        const auto& [left, top, right, bottom] = frames[i];
        // Sequence numbers start at 1, and the comma goes before each frame but the first. A first
        // frame {0, 0, 100, 200} gives sequence 1, left 0, top 0, right 100, bottom 200.
        list += (i ? "," : "") + std::string(R"({"sequence":)") + std::to_string(i + 1) + R"(,"left":)" +
                std::to_string(left) + R"(,"top":)" + std::to_string(top) + R"(,"right":)" + std::to_string(right) +
                R"(,"bottom":)" + std::to_string(bottom) + R"(,"rotation":0})";
    }
    const std::string json =
        R"({"JSONID":"t","Version":1,"TimeStamp":"now","PDFPreset":"p","Description":"d","PageCount":1,)"
        R"("ImposeType":0,"Duplex":0,"Reverse":0,"Sequencing":0,"Pad":0,"Rows":1,"Columns":1,"Pages":[)"
        R"({"PageName":"Sheet","PageWidth":)" +
        std::to_string(width) + R"(,"PageHeight":)" + std::to_string(height) + R"(,"ImpositionFrameCount":)" +
        std::to_string(frames.size()) + R"(,"ImpositionFrames":[)" + list + "]}]}";
    fs::create_directories(pdf.parent_path());
    // The PDF has to exist before the JSON can be attached to it.
    if (!WriteTestPDF(pdf, {{width, height}}))
        return false;
    // The folder is named after the PDF, so t.pdf uses t.pdf.d and templates side by side can each
    // have a file called ZPXIMPOSITION.
    const fs::path attached = pdf.parent_path() / (pdf.filename().string() + ".d") / "ZPXIMPOSITION";
    WriteFileInFolders(attached, json);
    return AttachToPDF(pdf, attached);
}

}  // namespace test_support
