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
#include "drivers/reuse/ReuseJob.h"
#include "common/FileLayer.h"

namespace {

std::string Name(const std::string& file) { return PostScriptName(ElementName(file)); }

void Header(JobFileWriter& w, const std::string& path)
{
    const ReuseJobValues& v = GetReuseJob();
    w.Line("%!VPS-1.5");
    for (const std::string& l : StatisticsCommentLines("ZPX CV VPS Driver", "%% VPS Job Name", path, &PostScriptCommentText))
        w.Line(l);
    for (const std::string& l : SettingsCommentLines(&PostScriptCommentText))
        w.Line(l);
    w.Line("/^0 setvpsjobname", {PostScriptName(PascalToUTF8(GetOutputJob().jobName))});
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
    w.Line("/BBox [0 0 ^0 ^1]", {FixedToText(v.pageWidth + 2 * v.bleed), FixedToText(v.pageHeight + 2 * v.bleed)});
    if (v.elementType == 2) {
        int16 err = 0;
        const int32 length = GetFileSizeByPath(file.c_str(), &err);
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
    for (const ReusableObject& o : ReusableObjectTable())
        if (o.useCount >= 2)
            DefineElement(w, o.objectFile, false);
    if (w.Result() != 0)
        return;
    int32 record = -1, page = -1;
    bool bookletSkip = false, pageSkip = false;
    PageEntry pe;
    auto endPage = [&] {
        w.Line("showpage");
        w.Line("%%EndPage");
        if (pageSkip)
            w.Line("%%ZPX_CORVANE_PAGE_SKIP");
        pageSkip = false;
        page = -1;
    };
    auto endBooklet = [&] {
        endPage();
        w.Line("endbooklet");
        if (bookletSkip)
            w.Line("%%ZPX_CORVANE_BOOKLET_SKIP");
        bookletSkip = false;
        record = -1;
    };
    for (const ObjectFileEntry& e : ObjectFileTable()) {
        if (w.Result() != 0)
            break;
        if (e.pageEntry >= 0 && size_t(e.pageEntry) < PageTable().size())
            pe = PageTable()[size_t(e.pageEntry)];
        if (record != -1 && pe.recordNumber != record)
            endBooklet();
        else if (page != -1 && pe.pageInfo != page)
            endPage();
        if (pe.recordNumber != record) {
            if (pe.deleted) {
                w.Line("%% The following booklet was skipped by Corvane due to an error condition");
                w.Line("currentfile 1 (%%ZPX_CORVANE_BOOKLET_SKIP) /SubFileDecode filter flushfile");
                bookletSkip = true;
            }
            w.Line("%% Document ^1 of ^2, Records ^3 to ^4",
                   {"", std::to_string(pe.recordNumber + 1), std::to_string(job.pageSetCount),
                    std::to_string(pe.recordFirstPage), std::to_string(pe.recordLastPage)});
            w.Line("^0 startbooklet", {std::to_string(pe.recordNumber + 1)});
            record = pe.recordNumber;
        }
        if (pe.pageInfo != page) {
            if (pe.omitted) {
                w.Line("%% The following page was skipped by Corvane due to an error condition");
                w.Line("currentfile 1 (%%ZPX_CORVANE_PAGE_SKIP) /SubFileDecode filter flushfile");
                pageSkip = true;
            }
            w.Line("%%Page: ^0", {std::to_string(pe.jobPage + 1)});
            page = pe.pageInfo;
        }
        const ReusableObject* o = ObjectOf(e);
        const int32 x = (v.paperWidth - (v.pageWidth + 2 * v.bleed)) / 2 + e.offsetX;
        const int32 y = (v.paperHeight - (v.pageHeight + 2 * v.bleed)) / 2 - e.offsetY;
        if (!(o && o->useCount >= 2))
            DefineElement(w, e.fileName, true);
        w.Line("^0 ^1 /^2 placeelement", {FixedToText(x), FixedToText(y), Name(e.fileName)});
    }
    if (record != -1 && w.Result() == 0)
        endBooklet();
}

std::vector<std::string> ArchiveFiles()
{
    std::vector<std::string> files;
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
    const ReuseJobValues& v = GetReuseJob();
    OutputJobState& job = GetOutputJob();
    std::string delivered;
    if (ObjectFileTable().empty())
        return delivered;
    JobFileWriter w;
    w.SetIndenting(false);
    if (OpenJobFile(w, path, v.lineEnd)) {
        Header(w, path);
        if (w.Result() == 0)
            Body(w);
        const int16 result = w.Close();
        JobFileCompletion c{path, path, ArchiveFiles(), {}, true};
        const int16 done = result == 0 ? CompleteJobFile(c, job.fileStartTime, GetDriverSeconds()) : -1;
        if (done == -1) {
            FailJobFile(path);
        } else if (done == 0) {
            delivered = v.zip ? path.substr(0, path.size() - PathExtension(path).size()) + ".zip" : path;
        }
    }
    FreeObjectFileEntries(v.elementType == 2 || v.zip);
    ResetObjectUseCounts();
    ClearPageTable();
    return delivered;
}
