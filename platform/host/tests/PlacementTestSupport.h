// Fixtures of the placing tests: small picture, PDF and EPS files made by
// Ghostscript from PostScript written here, and a document with a graphic
// frame, with calls that import and place through the host's commands.
#pragma once

#include <string>
#include <vector>

#include "DocumentTestSupport.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/IGeometry.h"
#include "platform/sdk/IImportFileCmdData.h"
#include "platform/sdk/URI.h"

namespace testplace {

// Runs a program with an argument vector; answers its exit status (as
// test_support::RunTool does). Its standard output goes to `output` when given.
int RunProgram(const std::vector<std::string>& argv, const std::string& output = "/dev/null");
bool HaveGhostscript();

// Ghostscript renders `postscript` (one page per showpage) to `device` at
// `dpi`; false when it fails.
bool Render(const std::string& postscript, const std::string& device, int dpi, const std::string& out);
// A page of w x h points, white, with a black rectangle.
std::string PagePostScript(double w, double h, double rx, double ry, double rw, double rh);
void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);

class PlacementTest : public testdoc::DocumentTest {
protected:
    void SetUp() override;

    std::string Path(const std::string& name) const { return (fDir / name).string(); }
    // Imports the file into the place gun; *item receives the imported item.
    ErrorCode Import(const std::string& path, UID* item);
    // Imports and places into `frame` (at its top-left corner).
    ErrorCode PlaceInto(UID frame, const std::string& path, UID* placed = nullptr);
    UID NewGraphicFrame(const PMRect& bounds);
    PMRect Bounds(UID uid) const;        // spread coordinates
    PMRect InnerBounds(UID uid) const;
    UID Content(UID frame) const;

    UIDRef doc;
    UID page = kInvalidUID;
    UID frame = kInvalidUID;   // a graphic frame at (100, 100, 300, 220)
};

}  // namespace testplace
