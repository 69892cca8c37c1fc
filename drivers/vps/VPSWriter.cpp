// The VPS job-file writer (VPSWriter.h). Outside text reaches the program
// only as an escaped string or a comment without line ends, and element
// names are made of regular characters, so that no name can break the
// PostScript around it.
#include "drivers/vps/VPSWriter.h"

#include <cstdio>

#include "drivers/framework/DriverJob.h"
#include "drivers/framework/DriverReport.h"
#include "drivers/reuse/JobFileData.h"
#include "drivers/reuse/JobFileHeader.h"
#include "drivers/reuse/PageObjects.h"
#include "drivers/reuse/PlacementWalk.h"
#include "drivers/reuse/ReuseJob.h"
#include "common/FileLayer.h"

namespace {

// Definitions and placements both get their names here; a name built differently in one of them
// would no longer match the other.
std::string Name(const std::string& file) { return PostScriptName(ElementName(file)); }

void Header(JobFileWriter& w, const std::string& path)
{
    const ReuseJobValues& v = GetReuseJob();
    w.Line("%!VPS-1.5");
    for (const std::string& l : StatisticsCommentLines("ZPX CV VPS Driver", "%% VPS Job Name", path, &PostScriptCommentText))
        w.Line(l);
    for (const std::string& l : SettingsCommentLines(&PostScriptCommentText))
        w.Line(l);
    w.Line("/^0 setvpsjobname", {PostScriptName(UTF8PascalText(GetOutputJob().jobName))});
    // A value outside 1 to 3 writes no duplex line, so the job file leaves the choice open.
    switch (v.duplexMode) {
    case 1:
        w.Line("%SCIPPD: DFE OM_Duplex_Mode PB_Duplex_None");
        break;
    case 2:
        w.Line("%SCIPPD: DFE OM_Duplex_Mode PB_DupHeadToToe");
        break;
    case 3:
        w.Line("%SCIPPD: DFE OM_Duplex_Mode PB_DupHeadToHead");
        break;
    default:
        break;
    }
    w.Line("<< /PageSize[^0 ^1]   >> setpagedevice", {FixedToText(v.paperWidth), FixedToText(v.paperHeight)});
}

void DefineElement(JobFileWriter& w, const std::string& file, bool local)
{
    const ReuseJobValues& v = GetReuseJob();
    w.Line("/^0 <<", {Name(file)});
    // The bleed counts on both sides: a 612-point page with a bleed of 9 gives a box 630 wide.
    w.Line("/BBox [0 0 ^0 ^1]", {FixedToText(v.pageWidth + 2 * v.bleed), FixedToText(v.pageHeight + 2 * v.bleed)});
    if (v.elementType == 2) {
        int16 err = 0;
        const int32 length = GetFileSizeByPath(file.c_str(), &err);
        // The dictionary states the length before the data follows, so the size must be known
        // first. A file that cannot be measured fails the job and leaves the element unfinished.
        if (length < 0 || err != 0) {
            w.NoteFailure(kFileOpenErr);
            return;
        }
        w.Line("/Length ^0", {std::to_string(length)});
        if (local)
            w.Line("/Type /Local");
        w.Line(">> defineelement");
        if (const int16 r = WriteInlineObjectData(w, file, false); r != 0)
            w.NoteFailure(r);
    } else {
        // The folder is dropped, so the reference does not tie the job file to the place where the
        // objects were made.
        w.Line("/F (^0)", {PostScriptStringText(PathFileName(file))});
        if (local)
            w.Line("/Type /Local");
        w.Line(">> defineelement");
    }
    w.Line("endelement");
}

void Body(JobFileWriter& w)
{
    const ReuseJobValues& v = GetReuseJob();
    const OutputJobState& job = GetOutputJob();
    // Shared objects are defined ahead of the first booklet, so that placements in different
    // records can refer to the same element.
    for (const ReusableObject& o : ReusableObjectTable())
        if (o.useCount >= 2)
            DefineElement(w, o.objectFile, false);
    if (w.Result() != 0)
        return;
    bool bookletSkip = false, pageSkip = false;
    PlacementHooks hooks;
    hooks.openRecord = [&](const PageEntry& pe) {
        // The filter makes the interpreter drop what follows, up to and including the marker that
        // closeRecord writes after endbooklet, so startbooklet and endbooklet vanish together. The
        // page marker has a different text, so a skipped page inside does not end the booklet's
        // skip early.
        if (pe.deleted) {
            w.Line("%% The following booklet was skipped by Corvane due to an error condition");
            w.Line("currentfile 1 (%%ZPX_CORVANE_BOOKLET_SKIP) /SubFileDecode filter flushfile");
            bookletSkip = true;
        }
        w.Line("%% Document ^1 of ^2, Records ^3 to ^4",
               {"", std::to_string(pe.recordNumber + 1), std::to_string(job.pageSetCount),
                std::to_string(pe.recordFirstPage), std::to_string(pe.recordLastPage)});
        w.Line("^0 startbooklet", {std::to_string(pe.recordNumber + 1)});
    };
    hooks.openPage = [&](const PageEntry& pe) {
        if (pe.omitted) {
            w.Line("%% The following page was skipped by Corvane due to an error condition");
            w.Line("currentfile 1 (%%ZPX_CORVANE_PAGE_SKIP) /SubFileDecode filter flushfile");
            pageSkip = true;
        }
        w.Line("%%Page: ^0", {std::to_string(pe.jobPage + 1)});
    };
    hooks.place = [&](const ObjectFileEntry& e) {
        const ReusableObject* o = ObjectOf(e);
        // The first part centres the element on the paper: paper 648, page 612 and bleed 9 give
        // (648 - 630) / 2 = 9 points. A positive offsetY moves it down, as PostScript's y axis
        // points up.
        const int32 x = (v.paperWidth - (v.pageWidth + 2 * v.bleed)) / 2 + e.offsetX;
        const int32 y = (v.paperHeight - (v.pageHeight + 2 * v.bleed)) / 2 - e.offsetY;
        // This is the reverse of the test in the loop over the shared objects, so an element is
        // defined before it is placed. A placement whose object is not found counts as single-use.
        if (!(o && o->useCount >= 2))
            DefineElement(w, e.fileName, true);
        w.Line("^0 ^1 /^2 placeelement", {FixedToText(x), FixedToText(y), Name(e.fileName)});
    };
    hooks.closePage = [&] {
        w.Line("showpage");
        w.Line("%%EndPage");
        // The marker has to come after showpage, or the skipped page would still be printed.
        if (pageSkip)
            w.Line("%%ZPX_CORVANE_PAGE_SKIP");
        pageSkip = false;
    };
    hooks.closeRecord = [&] {
        w.Line("endbooklet");
        if (bookletSkip)
            w.Line("%%ZPX_CORVANE_BOOKLET_SKIP");
        bookletSkip = false;
    };
    WalkPlacements(w, hooks);
}

std::vector<std::string> ArchiveFiles()
{
    std::vector<std::string> files;
    // Inline elements carry their data in the job file and need no archive entries. For references
    // the list follows Body: shared objects once, the others by placement.
    if (GetReuseJob().elementType != 1)
        return files;
    for (const ReusableObject& o : ReusableObjectTable())
        if (o.useCount >= 2)
            files.push_back(o.objectFile);
    for (const ObjectFileEntry& e : ObjectFileTable()) {
        const ReusableObject* o = ObjectOf(e);
        if (!(o && o->useCount >= 2) && !e.fileName.empty())
            files.push_back(e.fileName);
    }
    return files;
}

}  // namespace

std::string WriteVPSBody(const std::string& path)
{
    // ArchiveFiles reads the object tables, so they must still be filled when the completion
    // callback runs.
    return WriteJobFile(
        path, false, true,
        [&](JobFileWriter& w) {
            Header(w, path);
            if (w.Result() == 0)
                Body(w);
        },
        [](JobFileCompletion* c) { c->archiveFiles = ArchiveFiles(); });
}
