// The PPML job-file writer (PPMLWriter.h). Every text from outside (job,
// file and folder names, report lines) is escaped for XML; a skipped
// document or page is enclosed in one comment, never two nested, and the
// lines inside hold no "--".
#include "drivers/ppml/PPMLWriter.h"

#include <cmath>
#include <cstdio>

#include "drivers/framework/DriverJob.h"
#include "drivers/framework/DriverReport.h"
#include "drivers/reuse/JobFileData.h"
#include "drivers/reuse/JobFileHeader.h"
#include "drivers/reuse/PageObjects.h"
#include "drivers/reuse/PlacementWalk.h"
#include "drivers/reuse/ReuseJob.h"

namespace {

constexpr const char kDTD[] = "http://www.podi.org/ppml/ppml220.dtd";
constexpr const char kCredit[] = "Corvane by Tarnell (https://corvane.example/)";

// One instance writes one whole file. Header, ReusableObjects and Placements run in that order on
// the same writer, and each leaves the indent where it found it. An open comment is shared state,
// so text that may fall inside one must go through Line and not straight to w.
class PPMLFile {
public:
    PPMLFile(JobFileWriter& w) : w(w) {}

    // A line; inside an open comment its "--" are taken out.
    void Line(const std::string& text, const std::vector<std::string>& params = {})
    {
        // Carets are filled in before the comment check, so a "--" that arrives with a job or file
        // name is caught too.
        std::string line = params.empty() ? text : SubstituteCaretParams(text, params);
        if (commentOpen)
            for (size_t at = line.find("--"); at != std::string::npos; at = line.find("--", at))
                line.erase(at, 1);
        w.Line(line);
    }
    void Header(const std::string& path);
    void ReusableObjects();
    void Placements();
    void ObjectData(const std::string& file, const ReusableObject* object);
    void SourceLine(const std::string& file, const ReusableObject* object);
    // The end tag of a document or page, one level out, then the end of the
    // comment that skips it when *comment says one is open.
    void CloseSkippable(const char* endTag, bool* comment)
    {
        w.Indent(-1);
        Line(endTag);
        if (*comment) {
            // The flags are cleared here and the terminator goes straight to w, because Line would
            // cut "-->" to "->" while a comment is open. A page inside a skipped document comes
            // here with its own flag false, so the comment stays open until the document closes.
            commentOpen = *comment = false;
            w.Line("-->");
        }
    }

    JobFileWriter& w;
    bool commentOpen = false;
    // These record which level opened the comment, so that only the matching end tag closes it.
    bool documentComment = false, pageComment = false;
};

// True only for a pass-through object turned by 90, 180 or 270 degrees. Null gives false, so a
// caller may dereference the object once this has returned true.
bool Rotated(const ReusableObject* o)
{
    if (!o || !o->IsPassThrough())
        return false;
    const double a = o->itemTransform.v[0];
    return std::fabs(a - 90) < 1e-8 || std::fabs(a - 270) < 1e-8 || std::fabs(a - 180) < 1e-8;
}

// Call this only after Rotated has returned true, since an angle other than 270 or 90 gets the
// half-turn matrix. The offsets move the turned object back to start at 0 0. With w 200 and h 100
// at 270 degrees, the source is 100 by 200, its corner (0,0) lands on (200,0) and (100,200) on
// (0,100).
std::string TransformLine(const ReusableObject& o)
{
    const double w = o.pageRect.right - o.pageRect.left, h = o.pageRect.bottom - o.pageRect.top;
    const double a = o.itemTransform.v[0];
    if (std::fabs(a - 270) < 1e-8)
        return "<TRANSFORM Matrix=\"0 1 -1 0 " + RealToText(w) + " 0\"/>";
    if (std::fabs(a - 90) < 1e-8)
        return "<TRANSFORM Matrix=\"0 -1 1 0 0 " + RealToText(h) + "\"/>";
    return "<TRANSFORM Matrix=\"-1 0 0 -1 " + RealToText(w) + " " + RealToText(h) + "\"/>";
}

// The definition and the reference both take their name from here, which keeps Name and Ref equal.
std::string OccurrenceName(const ReusableObject& o) { return XmlEscape(ElementName(o.deliveryName)); }

void PPMLFile::Header(const std::string& path)
{
    const ReuseJobValues& v = GetReuseJob();
    Line("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    Line(std::string("<!DOCTYPE PPML PUBLIC \"-//PODi//DTD PPML 2.20//EN\" \"") + kDTD + "\">");
    Line("<PPML Creator=\"Corvane\">");
    Line("<PAGE_DESIGN TrimBox=\"0 0 ^0 ^1\"/>", {FixedToText(v.paperWidth), FixedToText(v.paperHeight)});
    Line(std::string("<PRIVATE_INFO Creator=\"") + XmlEscape(kCredit) + "\" Identifier=\"Comments\">");
    for (const std::string& l : StatisticsCommentLines("ZPX CV PPML Driver", "%% PPML Job Name", path, &XmlEscape))
        w.Line(l);
    for (const std::string& l : SettingsCommentLines(&XmlEscape))
        w.Line(l);
    Line("</PRIVATE_INFO>");
    // With booklets each record opens and closes its own JOB in Placements. Otherwise this one
    // stays open until WritePPMLFile closes it, so both places must test the same option.
    if (!v.createBooklets)
        Line("<JOB Label=\"^0\">", {XmlEscape(UTF8PascalText(GetOutputJob().jobName))});
    if (v.xeikon)
        Line("<PRIVATE_INFO Creator=\"Xeikon\"/>");
}

// Leaves SOURCE open. The caller writes the data with ObjectData and then the end tag.
void PPMLFile::SourceLine(const std::string& file, const ReusableObject* o)
{
    const ReuseJobValues& v = GetReuseJob();
    std::string format = "application/postscript";
    if (v.objectsPdf) {
        format = "application/pdf";
    } else {
        // Without objectsPdf the format follows the file name: photo.jpg gives image/jpeg, and a
        // name that matches nothing keeps the PostScript default.
        const std::string name = PathFileName(file);
        auto has = [&](std::initializer_list<const char*> ends) {
            for (const char* e : ends)
                if (name.find(e) != std::string::npos)
                    return true;
            return false;
        };
        if (has({".eps", ".EPS"}))
            format = "application/postscript";
        else if (has({".pdf", ".PDF"}))
            format = "application/pdf";
        else if (has({".jpg", ".JPG", ".jpeg", ".JPEG"}))
            format = "image/jpeg";
        else if (has({".tif", ".TIF", ".tiff", ".TIFF"}))
            format = "image/tif";
        else if (has({".png", ".PNG"}))
            format = "image/png";
    }
    // By default an object covers the page plus bleed on both sides. These are 16.16 fixed values:
    // a 612 by 792 point page with a bleed of 9 gives 630 by 810.
    std::string width = FixedToText(v.pageWidth + 2 * v.bleed), height = FixedToText(v.pageHeight + 2 * v.bleed);
    if (o && o->IsPassThrough()) {
        width = FixedToText(PointsToFixed(o->pageRect.right - o->pageRect.left));
        height = FixedToText(PointsToFixed(o->pageRect.bottom - o->pageRect.top));
        const double a = o->itemTransform.v[0];
        // pageRect is the size as placed on the page, while Dimensions describes the file before
        // turning. An image placed 200 wide and 100 high by a quarter turn is therefore declared
        // as 100 by 200.
        if (std::fabs(a - 90) < 1e-8 || std::fabs(a - 270) < 1e-8)
            std::swap(width, height);
    }
    Line("<SOURCE Format=\"" + format + "\" Dimensions=\"^0 ^1\">", {width, height});
}

void PPMLFile::ObjectData(const std::string& file, const ReusableObject* o)
{
    const std::string label = XmlEscape(PathFileName(file));
    if (GetReuseJob().elementType == 2) {
        Line("<INTERNAL_DATA Label=\"^0\" Encoding=\"Base64\">", {label});
        // A failed read is only noted on the writer. The end tag still follows, and WritePPMLFile
        // checks the result before it goes on to the placements.
        const int16 r = WriteInlineObjectData(w, file, true);
        if (r != 0)
            w.NoteFailure(r);
        Line("</INTERNAL_DATA>");
    } else if (o && o->IsPassThrough() && PathFileName(file) == "SP") {
        Line("<INTERNAL_DATA Label=\"SP\">");
        // The path has a moveto and no line, so the stroke paints nothing.
        Line("0 setlinewidth 10 10 moveto stroke");
        Line("</INTERNAL_DATA>");
    } else {
        // Src holds the bare file name without its folder.
        Line("<EXTERNAL_DATA Src=\"^0\"/>", {label});
    }
}

void PPMLFile::ReusableObjects()
{
    const ReuseJobValues& v = GetReuseJob();
    for (const ReusableObject& o : ReusableObjectTable()) {
        // Placements uses the same limit of two to choose between a reference and an inline
        // object. The two must agree, or a reference would name an occurrence that was not
        // defined.
        if (o.useCount < 2)
            continue;
        Line("<REUSABLE_OBJECT>");
        w.Indent(1);
        Line("<OBJECT Position=\"0 0\">");
        w.Indent(1);
        SourceLine(o.objectFile, &o);
        w.Indent(1);
        ObjectData(o.objectFile, &o);
        w.Indent(-1);
        Line("</SOURCE>");
        if (v.clip) {
            Line("<VIEW>");
            w.Indent(1);
            if (!o.IsPassThrough()) {
                const double b = v.bleed / 65536.0, H = v.pageHeight / 65536.0;
                const Rect4& r = o.pageRect;
                // The box is widened by 6 points on each side, and y is turned from top-down to
                // bottom-up. With bleed 9, page height 792 and a box of left 100, top 50, right
                // 300, bottom 150, the result is "103 645 315 757".
                Line("<CLIP_RECT Rectangle=\"^0 ^1 ^2 ^3\"/>", {RealToText(b + r.left - 6), RealToText(b + H - (r.bottom + 6)),
                                                               RealToText(r.right + 6 + b), RealToText(b + H - (r.top - 6))});
            }
            w.Indent(-1);
            Line("</VIEW>");
        }
        w.Indent(-1);
        Line("</OBJECT>");
        Line("<VIEW/>");
        Line("<OCCURRENCE_LIST>");
        w.Indent(1);
        Line("<OCCURRENCE Name=\"^0\" Scope=\"PPML\">", {OccurrenceName(o)});
        w.Indent(1);
        // The turn is stored in the occurrence, so a mark that refers to it writes no transform of
        // its own.
        if (Rotated(&o)) {
            Line("<VIEW>");
            w.Indent(1);
            Line(TransformLine(o));
            w.Indent(-1);
            Line("</VIEW>");
        } else {
            Line("<VIEW/>");
        }
        w.Indent(-1);
        Line("</OCCURRENCE>");
        w.Indent(-1);
        Line("</OCCURRENCE_LIST>");
        w.Indent(-1);
        Line("</REUSABLE_OBJECT>");
    }
}

void PPMLFile::Placements()
{
    const ReuseJobValues& v = GetReuseJob();
    const OutputJobState& job = GetOutputJob();
    const std::string jobName = XmlEscape(UTF8PascalText(job.jobName));
    PlacementHooks hooks;
    hooks.openRecord = [&](const PageEntry& pe) {
        // The JOB opens before any skip comment and closes after it, so the comment holds whole
        // elements.
        if (v.createBooklets)
            Line("<JOB Label=\"^0\">", {jobName});
        if (pe.deleted) {
            // This must be written before commentOpen is set, or Line would take a hyphen out of
            // the "<!--" itself.
            Line("<!-- The following document was skipped by Corvane due to an error condition");
            commentOpen = documentComment = true;
        }
        // recordNumber counts from 0 and the label from 1. The copies text is always passed, but
        // only the second template uses it.
        std::vector<std::string> p{jobName, std::to_string(pe.recordNumber + 1), std::to_string(job.pageSetCount),
                                   std::to_string(pe.recordFirstPage), std::to_string(pe.recordLastPage),
                                   XmlEscape(pe.copiesText)};
        Line(pe.copiesText.empty() ? "<DOCUMENT Label=\"^0 (Document ^1 of ^2, Records ^3 to ^4)\">"
                                   : "<DOCUMENT Label=\"^0 (Document ^1 of ^2, Records ^3 to ^4)\" DocumentCopies=\"^5\">",
             p);
        w.Indent(1);
    };
    hooks.openPage = [&](const PageEntry& pe) {
        // Inside a skipped document the page needs no comment of its own.
        if (pe.omitted && !commentOpen) {
            Line("<!-- The following page was skipped by Corvane due to an error condition");
            commentOpen = pageComment = true;
        }
        Line("<PAGE>");
        w.Indent(1);
    };
    hooks.place = [&](const ObjectFileEntry& e) {
        const ReusableObject* o = ObjectOf(e);
        int32 x = e.offsetX, y = e.offsetY;
        if (o && o->IsPassThrough()) {
            // A pass-through image is placed by its own lower left corner. On a 612 by 792 page
            // without bleed or margin, left 100 and bottom 150 make y -642, and the mark lands at
            // 100 642.
            x += v.bleed + PointsToFixed(o->pageRect.left);
            y += PointsToFixed(o->pageRect.bottom) - (v.bleed + v.pageHeight);
        }
        // The page with its bleed is centred on the paper: a 612 by 792 page on 630 by 810 paper
        // shifts each mark by 9 9. y is subtracted because offsets grow downwards and mark
        // positions upwards.
        const int32 px = x + (v.paperWidth - (v.pageWidth + 2 * v.bleed)) / 2;
        const int32 py = (v.paperHeight - (v.pageHeight + 2 * v.bleed)) / 2 - y;
        Line("<MARK Position=\"^0 ^1\">", {FixedToText(px), FixedToText(py)});
        w.Indent(1);
        // An entry without an object is written inline, like an object used once.
        if (o && o->useCount >= 2) {
            Line("<OCCURRENCE_REF Ref=\"^0\"/>", {OccurrenceName(*o)});
        } else {
            if (Rotated(o)) {
                Line("<VIEW>");
                w.Indent(1);
                Line(TransformLine(*o));
                w.Indent(-1);
                Line("</VIEW>");
            } else {
                Line("<VIEW/>");
            }
            Line("<OBJECT Position=\"0 0\">");
            w.Indent(1);
            SourceLine(e.fileName, o);
            w.Indent(1);
            ObjectData(e.fileName, o);
            w.Indent(-1);
            Line("</SOURCE>");
            Line("<VIEW/>");
            w.Indent(-1);
            Line("</OBJECT>");
        }
        w.Indent(-1);
        Line("</MARK>");
    };
    hooks.closePage = [&] { CloseSkippable("</PAGE>", &pageComment); };
    hooks.closeRecord = [&] {
        CloseSkippable("</DOCUMENT>", &documentComment);
        if (v.createBooklets)
            Line("</JOB>");
    };
    // The hooks hold references to locals of this method, so the walk has to finish before it
    // returns.
    WalkPlacements(w, hooks);
}

// What the zip container takes besides the job file, and the image objects
// that go to the image-objects folder instead (Image Objects Destination 2):
// group objects always go in; a picture object only when it is delivered
// (pass-through images only when they are included).
void ArchiveFiles(std::vector<std::string>* files, std::vector<std::string>* imageObjects)
{
    const ReuseJobValues& v = GetReuseJob();
    if (v.elementType != 1)
        return;
    const bool inside = v.imageObjectsDestination == 1;
    auto delivered = [&v](const ReusableObject& o) { return v.passThroughImages || !o.IsPassThrough(); };
    for (const ReusableObject& o : ReusableObjectTable())
        if (delivered(o)) {
            // With the separate folder, delivered objects go there whatever their use count.
            if (!inside)
                imageObjects->push_back(o.objectFile);
            else if (o.useCount >= 2)
                files->push_back(o.objectFile);
        }
    for (const ObjectFileEntry& e : ObjectFileTable()) {
        const ReusableObject* o = ObjectOf(e);
        // Repeated objects were dealt with once in the loop above. Taking them here as well would
        // add a name for each placement.
        if (e.fileName.empty() || (o && o->useCount >= 2))
            continue;
        if (!o)
            files->push_back(e.fileName);
        else if (delivered(*o))
            (inside ? files : imageObjects)->push_back(e.fileName);
    }
}

}  // namespace

std::string WritePPMLFile(const std::string& path)
{
    const bool booklets = GetReuseJob().createBooklets;
    return WriteJobFile(
        path, true, false,
        [&](JobFileWriter& w) {
            PPMLFile file(w);
            file.Header(path);
            file.ReusableObjects();
            // After a failure in the reusable objects the placements are left out, though the
            // closing tags are still written.
            if (w.Result() == 0)
                file.Placements();
            if (!booklets)
                file.Line("</JOB>");
            file.Line("</PPML>");
        },
        [](JobFileCompletion* c) { ArchiveFiles(&c->archiveFiles, &c->imageObjects); });
}
