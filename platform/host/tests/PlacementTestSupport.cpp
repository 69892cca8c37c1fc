/*
 * Makes small graphic files with Ghostscript and runs the host's import and place commands on
 * them, so that tests can read back the geometry that results. PostScript text goes through Render
 * to a file, Import turns a file into an item of the document, and PlaceInto runs Import and hands
 * its item to a second command. The fixture's commands and queries share the one document that
 * SetUp makes, so SetUp has to run before them.
 */
#include "PlacementTestSupport.h"

#include <sstream>

#include "platform/host/HostCommands.h"
#include "platform/sdk/IGraphicFrameData.h"
#include "platform/sdk/IPlaceGun.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ToolRunner.h"

namespace testplace {

int RunProgram(const std::vector<std::string>& argv, const std::string& output)
{
    const test_support::ToolRun run = test_support::RunToolCollecting(argv, test_support::ToolErrors::Discard);
    // The name is compared as text, and "/dev/null" means that no file is written. Another name
    // gets the collected output even when the program failed, so callers judge by the exit status.
    if (output != "/dev/null")
        test_support::WriteFileBytes(output, run.out);
    return run.exitCode;
}

bool HaveGhostscript() { return RunProgram({"gs", "--version"}) == 0; }

void WriteFile(const std::string& path, const std::string& bytes) { test_support::WriteFileBytes(path, bytes); }

std::string ReadFile(const std::string& path) { return test_support::ReadFileBytes(path); }

bool Render(const std::string& postscript, const std::string& device, int dpi, const std::string& out)
{
    // The source stays beside the result: "a.pdf" is rendered from "a.pdf.ps".
    const std::string ps = out + ".ps";
    WriteFile(ps, postscript);
    return RunProgram({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=" + device, "-r" + std::to_string(dpi),
                "-o", out, ps}) == 0;
}

std::string PagePostScript(double w, double h, double rx, double ry, double rw, double rh)
{
    std::ostringstream ps;
    // White is painted first because PostScript paint is opaque and would cover the black
    // rectangle if it came later. On the default axes ry counts up from the bottom edge.
    ps << "<< /PageSize [" << w << " " << h << "] >> setpagedevice\n"
       << "1 1 1 setrgbcolor 0 0 " << w << " " << h << " rectfill\n"
       << "0 0 0 setrgbcolor " << rx << " " << ry << " " << rw << " " << rh << " rectfill showpage\n";
    return ps.str();
}

void PlacementTest::SetUp()
{
    DocumentTest::SetUp();
    doc = NewDoc();
    page = host::PageUID(doc, 0);
    frame = NewGraphicFrame(PMRect(100, 100, 300, 220));
}

UID PlacementTest::NewGraphicFrame(const PMRect& bounds) { return host::CreateGraphicFrame(doc, page, bounds); }

ErrorCode PlacementTest::Import(const std::string& path, UID* item)
{
    *item = kInvalidUID;
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kImportFileCmdBoss));
    InterfacePtr<IImportFileCmdData> data(cmd, IID_IIMPORTFILECMDDATA);
    if (!cmd || !data)
        return kFailure;
    data->Set(doc.db, URIUtils::FileToURI(IDFile(path)), 0, 1, 0, 0);
    const ErrorCode err = CmdUtils::ProcessCommand(cmd);
    // Success alone does not promise an item: with an empty list the call returns kSuccess and
    // *item stays kInvalidUID.
    if (err == kSuccess && !cmd->GetItemList()->IsEmpty())
        *item = cmd->GetItemList()->At(0);
    return err;
}

ErrorCode PlacementTest::PlaceInto(UID target, const std::string& path, UID* placed)
{
    UID item = kInvalidUID;
    ErrorCode err = Import(path, &item);
    if (err != kSuccess)
        return err;
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kPlaceIntoFrameCmdBoss));
    InterfacePtr<IPlaceIntoFrameCmdData> data(cmd, IID_IPLACEINTOFRAMECMDDATA);
    if (!cmd || !data)
        return kFailure;
    data->Set(doc.db, target, item, 0);
    err = CmdUtils::ProcessCommand(cmd);
    // A failed place command sets *placed to kInvalidUID, but the earlier returns leave the
    // caller's value as it was.
    if (placed)
        *placed = err == kSuccess ? cmd->GetItemList()->At(0) : kInvalidUID;
    return err;
}

PMRect PlacementTest::Bounds(UID uid) const
{
    InterfacePtr<IGeometry> g(doc.db, uid, IID_IGEOMETRY);
    // An object without geometry answers a rectangle of -1s, which a test can tell from real
    // bounds.
    return g ? g->GetBounds() : PMRect(-1, -1, -1, -1);
}

PMRect PlacementTest::InnerBounds(UID uid) const
{
    InterfacePtr<IGeometry> g(doc.db, uid, IID_IGEOMETRY);
    return g ? g->GetPathBoundingBox() : PMRect(-1, -1, -1, -1);
}

UID PlacementTest::Content(UID f) const
{
    InterfacePtr<IGraphicFrameData> data(doc.db, f, IID_IGRAPHICFRAMEDATA);
    return data ? data->GetContentUID() : kInvalidUID;
}

}  // namespace testplace
