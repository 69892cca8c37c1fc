// The merge report file (see MergeReport.h).
#include "engine/reports/MergeReport.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "common/FileLayer.h"
#include "common/StringHelpers.h"
#include "engine/datasources/DataSources.h"
#include "engine/datasources/Progress.h"
#include "engine/datasources/RecordDefinitionsStore.h"
#include "engine/datasources/RecordLookup.h"
#include "engine/reports/DataExport.h"
#include "engine/reports/ReportEntries.h"
#include "engine/reports/ReportPrefs.h"
#include "engine/run/BatchProcessor.h"
#include "engine/shell/DateTime.h"
#include "engine/shell/MessageKeys.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/SDKFileSaveChooser.h"

namespace {

// Writes the merge report to a text file the user picks: a tab-separated placeholder list or a
// data export, and on request a list of unused keys. OpenMergeReport has to come first, as it
// picks the file, notes the report kind and writes the head; WriteMergeReportBody and
// WriteExceptionList then add to it, and CloseMergeReport ends it. Text goes out through
// WriteReportBytes to the file in gReportFile, where 0 means that none is open. Without an open
// file the body and exception steps write nothing.
uint8 gReportRequested = 0;
char gReportPath[1024] = {0};
// 0 means no open file. WriteUnassignedKeys sets it to another file for a while.
int16 gReportFile = 0;
// The report kind as read at opening, so a preference changed later in the run cannot give the
// file a body that does not match its head.
int16 gOpenedKind = 0;
// The last percentage passed on to the display; ShowProgress measures its steps from here.
int32 gShownPercent = 0;

constexpr int16 kKindPlaceholderList = 1;
constexpr const char* kWritingListKey = "0x1B9E00kVXCVRepoertStatusWritingPlaceholderList";
constexpr const char* kExportingKey = "0x1B9E00kVXCVReportStatusExportingData";
constexpr const char* kExceptionKey = "0x1B9E00kVXCVReportStatusWritingExceptionList";

const appPrefsRec& Prefs() { return GetAppPrefs(); }
bool On(int32 offset) { return Prefs().GetByte(offset) != 0; }
bool BatchRun() { return On(kPrefsBatchRun); }
// One common report for the whole batch. It moves the document and definition names to other
// places in the file, so the head and the list both ask for it.
bool SingleBatchReport() { return BatchRun() && Prefs().GetInt16(kPrefsBatchSingleReport) == 1; }

// The result is a Pascal string: p[0] holds the length and the text starts at p + 1. The zeroed
// buffer gives an empty text if nothing is written into it. Err and Key work the same way.
std::string Msg(int32 n)
{
    Str255 p = {0};
    GetMsgStr(p, n);
    return std::string(reinterpret_cast<const char*>(p + 1), p[0]);
}
std::string Err(int32 n)
{
    Str255 p = {0};
    GetErrStr(p, n);
    return std::string(reinterpret_cast<const char*>(p + 1), p[0]);
}
std::string Key(const char* key)
{
    Str255 p = {0};
    GetTranslatedPStr(key, p);
    return std::string(reinterpret_cast<const char*>(p + 1), p[0]);
}
std::string P(ConstStr255Param p) { return p ? std::string(reinterpret_cast<const char*>(p + 1), p[0]) : ""; }

InterfacePtr<IKRLBatchProcessor> Batch()
{
    return InterfacePtr<IKRLBatchProcessor>(GetExecutionContextSession(), IID_IKRLBATCHPROCESSOR);
}

int16 Write(const std::string& text, int16 failure)
{
    return WriteReportBytes(text.data(), int32(text.size()), failure);
}

// The result is dropped, so a failed flush does not change the status of the report.
void Flush()
{
    int16 result = 0;
    FileFlush(nullptr, gReportFile, &result, 0);
}

void ShowProgress(const char* key, int32 percent)
{
    // Small steps are left out to save redraws: after 20 has been shown, 25 is skipped and 30 is
    // shown. Start, end and close always pass.
    if (percent == kProgressClose || percent == 0 || percent == 100 || percent - gShownPercent >= 10) {
        UpdateProgressByKey(key, percent, Prefs().GetByte(kPrefsShowProgress) != 0, 0, 0, 0);
        gShownPercent = percent < 0 ? 0 : percent;
    }
}

// A table cell: line ends and tabs of merged texts would break the table's
// rows and columns, so they become blanks (a note's line ends are dropped).
std::string Cell(const uint8* bytes, int32 length, bool dropLineEnds = false)
{
    std::string out;
    for (int32 i = 0; i < length; ++i) {
        const char c = char(bytes[i]);
        // Each line-end character counts by itself, so a CR LF pair becomes two blanks, or nothing
        // when line ends are dropped. Without this, one merged text could spread over several
        // table rows.
        if (c == '\r' || c == '\n') {
            if (!dropLineEnds)
                out += ' ';
        } else if (c == '\t') {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}
// Reads the length byte at once, so the pointer must not be null; P is the variant that accepts
// null.
std::string Cell(ConstStr255Param p, bool dropLineEnds = false) { return Cell(p + 1, p[0], dropLineEnds); }

// A default text of the text set (frames: the picture set): entry 0 no data,
// 1 no match, 2 bad tag, 3 missing article or picture.
std::string DefaultText(bool picture, int32 entry)
{
    // Entries lie one after the other at a fixed size, and the text starts one byte into its
    // entry. For pictures, entry 2 is read at kPrefsPictureDefaults + 2 * kPrefsDefaultEntrySize +
    // 1.
    const int32 base = (picture ? kPrefsPictureDefaults : kPrefsTextDefaults) + entry * kPrefsDefaultEntrySize;
    return P(Prefs().PStr(base + 1));
}

// Shows the same default text that the preferences hold for the failure, taken from the picture
// set for frames (kind 1) and from the text set otherwise.
std::string StatusCell(const ReportRow& row)
{
    const bool frame = row.kind == 1;
    std::string text;
    switch (row.mergeStatus) {
    case kReportNoData:
        text = DefaultText(frame, 0);
        break;
    case kReportNoMatch:
        text = DefaultText(frame, 1);
        break;
    case kReportBadTag:
        text = DefaultText(frame, 2);
        break;
    case 0:
        // A frame can have merged without error and still lack its picture, so the picture status
        // is checked before the row counts as OK.
        text = frame && row.pictureStatus == kReportPictureMissing ? DefaultText(true, 3) : "OK";
        break;
    default:
        // A code without a text of its own appears as its plain number.
        text = frame && row.mergeStatus == kReportPictureMissing ? DefaultText(true, 3)
                                                                  : std::to_string(row.mergeStatus);
        break;
    }
    // Default texts come from the preferences and may hold tabs or line ends, which would break
    // the table just as merged texts would.
    text = Cell(reinterpret_cast<const uint8*>(text.data()), int32(text.size()));
    if (row.locked)
        text += " | Locked";
    return text;
}

// Joins two texts with a blank unless one side already has it.
std::string JoinBlank(const std::string& a, const std::string& b)
{
    // An empty side adds no blank, so "" and "x" give "x", while "a" and "b" give "a b".
    if (a.empty() || b.empty() || a.back() == ' ' || b.front() == ' ')
        return a + b;
    return a + " " + b;
}

// One table column: the preference offset of its on/off byte and the message number of its
// heading.
struct column {
    int32 sw;
    int32 heading;
};
// The position in this table is the column's identity: ColumnOn and Value use the same index.
// Inserting or moving an entry means renumbering the cases there. The three note columns share one
// switch and differ by index alone.
constexpr column kColumns[] = {
    {kPrefsReportColumnKey, 60},        {kPrefsReportColumnNewText, 61},  {kPrefsReportColumnOldText, 73},
    {kPrefsReportColumnExtraction, 62}, {kPrefsReportColumnRule, 74},     {kPrefsReportColumnSearchCriteria, 63},
    {kPrefsReportColumnStyle, 64},      {kPrefsReportColumnNotes, 69},    {kPrefsReportColumnNotes, 70},
    {kPrefsReportColumnNotes, 71},      {kPrefsReportColumnDocument, 66}, {kPrefsReportColumnPage, 65},
    {kPrefsReportColumnChangeMark, 67}, {kPrefsReportColumnStatus, 68},
};

bool ColumnOn(size_t i)
{
    if (!On(kColumns[i].sw))
        return false;
    // The note count limits columns 8 and 9: a count of 2 shows the first two notes, 3 shows all
    // three. The first note depends on its switch alone.
    const int16 notes = Prefs().GetInt16(kPrefsLinkNoteCount);
    return !(i == 8 && notes < 2) && !(i == 9 && notes < 3);
}

std::string Value(size_t i, const ReportRow& row)
{
    switch (i) {
    case 0: {
        uint8 key[65];
        // The key is changed to upper case in a local copy, so the row itself keeps its spelling.
        if (On(kPrefsReportUpperCase))
            PStrCopyUpper(key, row.key);
        else
            PStrCopyMax(key, row.key, sizeof key);
        return Cell(key);
    }
    case 1:
        return Cell(row.newText, row.newLength);
    case 2:
        return Cell(row.oldText, row.oldLength);
    case 3:
        return Cell(row.extractionName);
    case 4:
        return Cell(row.ruleName);
    case 5:
        return Cell(row.searchCriteriaName);
    case 6:
        return Cell(row.styleName);
    case 7:
        return Cell(row.note1, true);
    case 8:
        return Cell(row.note2, true);
    case 9:
        return Cell(row.note3, true);
    case 10:
        return Cell(row.sectionName);
    case 11:
        return Cell(row.pageName);
    case 12:
        // An unchanged row gives an empty cell. The caller still writes the tab, so the status
        // stays in its own column.
        return row.changeMark == kReportPlaceholderRemoved ? Key("0x1B9E00kVXCVReportStatusDeleted")
               : row.changeMark == kReportContentChanged   ? "*"
                                                           : "";
    default:
        return StatusCell(row);
    }
}

// Writes the head of the list, once per file. Each step runs only while the status is 0, so the
// first failure is the one answered and nothing more is written after it.
int16 OpenPlaceholderListReport()
{
    int16 status = 0;
    // The byte order mark has to be the first thing in the file; further on it would be read as
    // part of the text.
    if (On(kPrefsReportUtf8Bom))
        status = Write("\xEF\xBB\xBF", kReportWriteFailed);
    if (status == 0)
        status = Write(Msg(SingleBatchReport() ? 88 : 80), kReportWriteFailed);
    int32 seconds = 0;
    GetCurrentSeconds(&seconds);
    dateRec date{};
    SecondsToDateRec(uint32(seconds), &date);
    char when[32];
    // Two digits each for month and day, so month 3 and day 7 come out as 03/07/ followed by the
    // year.
    std::snprintf(when, sizeof when, "%02d/%02d/%04d", date.month, date.day, date.year);
    if (status == 0)
        status = Write(Msg(81) + when + "\r", kReportWriteFailed);
    const bool inUse = On(kPrefsPriceDefinitionInUse);
    const int16 scope = Prefs().GetInt16(kPrefsPriceItemScope);
    // Without a definition in use the report covers text and pictures, whatever the scope says.
    // With one in use and a scope outside 0 to 2 the line stays empty and is left out.
    std::string scopeLine;
    if (inUse && scope == 1)
        scopeLine = Key("0x1B9E00kVXCVReportIncludesTextItemsOnly") + "\r";
    else if (inUse && scope == 2)
        scopeLine = Key("0x1B9E00kVXCVReportContainsPicturesOnly") + "\r";
    else if (!inUse || scope == 0)
        scopeLine = Key("0x1B9E00kVXCVReportContainsTextAndPictures") + "\r";
    if (status == 0 && !scopeLine.empty())
        status = Write(scopeLine, kReportWriteFailed);
    if (status == 0 && BatchRun()) {
        // Stays 0 when there is no batch processor, which keeps the loop below from using a null
        // pointer.
        int32 count = 0;
        InterfacePtr<IKRLBatchProcessor> batch = Batch();
        if (batch)
            batch->GetItemCount(kVXCVPluginPrefix.Get(), &count);
        status = Write(Msg(83) + " (" + std::to_string(count) + "):  ", kReportWriteFailed);
        for (int32 i = 0; status == 0 && i < count; ++i) {
            PMString name;
            batch->GetItemName(kVXCVPluginPrefix.Get(), i, &name);
            // Names are parted by commas and the last one ends the line, so three names give "A,
            // B, C" and a return.
            status = Write(name.GetPlatformString() + (i + 1 < count ? ", " : "\r"), kReportWriteFailed);
        }
    }
    // A single batch report names the definition here, once, because WritePlaceholderList leaves
    // out its paragraph per document in that mode.
    if (status == 0 && SingleBatchReport()) {
        std::string definition = !inUse                                         ? Msg(86)
                                 : On(kPrefsPriceUseDocumentDefinition)        ? Msg(87)
                                                                                : P(Prefs().PStr(kPrefsPriceDefinitionName));
        status = Write(Msg(85) + definition + "\r", kReportWriteFailed);
    }
    Flush();
    return status;
}

// Reads *cancelled, so the pointer must not be null; OpenMergeReport makes sure of that. A
// cancelled dialog also answers 0, which is why both values are tested before the mark is written.
int16 OpenDataExportFile(int16* cancelled)
{
    int16 status = CreateReportFile(cancelled, 0);
    if (status == 0 && !*cancelled && On(kPrefsReportUtf8Bom))
        status = Write("\xEF\xBB\xBF", kReportWriteFailed);
    if (gReportFile)
        Flush();
    return status;
}

}  // namespace

// Hands out a reference, so the caller sets the flag through it. It must be set before
// OpenMergeReport, which otherwise opens nothing.
uint8& ReportRequested() { return gReportRequested; }
int16 GetReportFile() { return gReportFile; }
int16 GetOpenedReportKind() { return gOpenedKind; }
const char* GetReportPath() { return gReportPath; }

int16 WriteReportBytes(const void* bytes, int32 length, int16 failure)
{
    // Nothing to write counts as success even without an open file; this comes before the file
    // test so that empty texts do not raise an error.
    if (length <= 0)
        return 0;
    if (!gReportFile)
        return failure;
    // Passed as the number of bytes wanted and compared afterwards, so a short write, as on a full
    // disk, counts as a failure.
    int32 count = length;
    int16 err = 0;
    const int16 result = FileWrite(gReportFile, bytes, &count, &err, 0);
    return result != 0 || err != 0 || count != length ? failure : 0;
}

int16 CreateReportFile(int16* cancelled, int16 status)
{
    if (status != 0)
        return status;
    SDKFileSaveChooser chooser;
    PMString title("0x1B9E00kVXReportSaveFileDialogTitleKey");
    title.Translate();
    PMString name("0x1B9E00kVXReportDefaultFilenameKey");
    name.Translate();
    chooser.SetTitle(title);
    chooser.SetFilename(name);
    PMString extension("txt"), filterName("Text Filter");
    extension.SetTranslatable(false);
    filterName.SetTranslatable(false);
    chooser.AddFilter(FourCC("TEXT"), FourCC("R*ch"), extension, filterName);
    chooser.ShowDialog();
    if (!chooser.IsChosen()) {
        // Cancelling is not an error: the answer is 0 and only this flag tells it from a created
        // file.
        if (cancelled)
            *cancelled = 1;
        return 0;
    }
    std::snprintf(gReportPath, sizeof gReportPath, "%s", chooser.GetIDFile().GetPath().c_str());
    int16 err = 0;
    // An older file of that name is removed first, so that the new one can be created with its own
    // type and creator. The result is not checked, as there may be no such file.
    FileDelete(gReportPath, &err, 0);
    const uint8* creator = Prefs().PStr(kPrefsReportFileCreator);
    OSType code = FourCC("ttxt");
    // Four characters from the preferences replace the default creator, packed with the first in
    // the highest byte: "ABCD" becomes 0x41424344. A shorter text keeps the default.
    if (creator[0] >= 4)
        code = OSType(creator[1]) << 24 | OSType(creator[2]) << 16 | OSType(creator[3]) << 8 | OSType(creator[4]);
    if (FileCreate(gReportPath, code, FourCC("TEXT"), &err, 0) != 0 || err != 0)
        return kReportCreateFailed;
    // A reference of 0 or less counts as a failed open, since 0 is the mark for no file in
    // gReportFile.
    int16 file = -1;
    if (FileOpen(gReportPath, 3, &file, &err, 0) != 0 || file <= 0)
        return kReportOpenFailed;
    // Stored before the file is emptied, so that CloseMergeReport can still close it when that
    // step fails.
    gReportFile = file;
    if (FileSetEOF(file, 0, &err, 0) != 0)
        return kReportOpenFailed;
    return 0;
}

int16 OpenMergeReport(int16* cancelled)
{
    int16 local = 0;
    // Takes the place of a null pointer, so the steps below can read and set the flag without
    // testing it.
    int16* out = cancelled ? cancelled : &local;
    *out = 0;
    // Cleared even when no report is wanted, so GetReportPath does not answer the path of an
    // earlier run.
    gReportPath[0] = 0;
    if (!gReportRequested)
        return 0;
    gOpenedKind = Prefs().GetInt16(kPrefsReportKind);
    gShownPercent = 0;
    if (gOpenedKind == kKindPlaceholderList) {
        int16 status = CreateReportFile(out, 0);
        if (status == 0 && !*out)
            status = OpenPlaceholderListReport();
        return status;
    }
    // Kinds 2 and 3 share the export file. Other kinds open no file and answer 0, and the later
    // steps then find nothing to do.
    if (gOpenedKind == 2 || gOpenedKind == 3)
        return OpenDataExportFile(out);
    return 0;
}

int16 WriteMergeReportBody(int16 notMerged, int16 status, ConstStr255Param detailText,
                           ConstStr255Param definitionName, ConstStr255Param documentName)
{
    if (!gReportFile || !gReportRequested)
        return 0;
    int16 result = 0;
    if (gOpenedKind == kKindPlaceholderList) {
        // The progress display is opened and closed around the work, and closed as well when
        // writing fails, because the result is returned only afterwards.
        ShowProgress(kWritingListKey, 0);
        result = WritePlaceholderList(notMerged, status, detailText, definitionName, documentName);
        ShowProgress(kWritingListKey, kProgressClose);
    } else if (gOpenedKind == 2 || gOpenedKind == 3) {
        ShowProgress(kExportingKey, 0);
        result = ExportReportData();
        ShowProgress(kExportingKey, kProgressClose);
    }
    return result;
}

// Adds one document to the list: its name, an error line if status is set, then the table. A
// non-zero notMerged means that the table gets neither heading nor rows, and its sign selects the
// wording of the error line.
int16 WritePlaceholderList(int16 notMerged, int16 status, ConstStr255Param detailText,
                           ConstStr255Param definitionName, ConstStr255Param documentName)
{
    int16 result = 0;
    const bool inUse = On(kPrefsPriceDefinitionInUse);
    if (!SingleBatchReport()) {
        std::string paragraph;
        if (BatchRun()) {
            int32 index = 0;
            if (InterfacePtr<IKRLBatchProcessor> batch = Batch())
                batch->GetCurrentIndex(kVXCVPluginPrefix.Get(), &index);
            // The batch index counts from 0 and is shown from 1, so the second document starts
            // with "2) ". Without a batch processor the index stays 0.
            paragraph = "\r" + std::to_string(index + 1) + ") " + P(documentName);
        } else {
            paragraph = Msg(84) + P(documentName);
        }
        // Left out when no definition name is given; when no definition is in use, message 86
        // stands in for the name.
        if (definitionName && definitionName[0])
            paragraph += "    DDF: " + (inUse ? P(definitionName) : Msg(86));
        paragraph += "\r";
        result = Write(paragraph, kReportWriteFailed);
    }
    if (result == 0 && status != 0) {
        std::string line = "\r" + Err(notMerged < 0 ? 80 : 81);
        // In a single batch report no paragraph has named the document, so the error line has to
        // do it.
        if (SingleBatchReport())
            line += Msg(84) + P(documentName) + "; " + "  DDF: " + P(definitionName) + "; ";
        result = Write(line, kReportWriteFailed);
        // Joins the error text, the detail and the closing text from the inside out; an empty
        // detail leaves no doubled blank.
        if (result == 0)
            result = Write(JoinBlank(JoinBlank(Err(status), P(detailText)), Err(notMerged < 0 ? 82 : 83)) + "\r",
                           kReportWriteFailed);
    }
    // With no column switched on and the list not forced, the report ends after the document lines
    // above.
    bool anyColumn = On(kPrefsReportListAlways);
    for (size_t i = 0; i < std::size(kColumns); ++i)
        anyColumn = anyColumn || ColumnOn(i);
    if (result != 0 || !anyColumn) {
        Flush();
        return result;
    }

    int32 count = 0;
    // The count serves the progress percentage alone; the loops below end when a row is not found.
    CountReportEntries(&count);
    ReportRow row{};
    int16 found = 0;
    // Row 0 is read just to learn whether there are rows. Without any, the sections are released
    // here; the normal end keeps them, and WriteUnassignedKeys starts from the first section.
    GetReportRow(0, &row, &found);
    if (!found) {
        Flush();
        FreeReportSections();
        return result;
    }
    result = Write("\r", kReportWriteFailed);
    if (result == 0 && notMerged == 0) {
        std::string heading;
        for (size_t i = 0; i < std::size(kColumns); ++i) {
            if (!ColumnOn(i))
                continue;
            if (!heading.empty())
                heading += '\t';
            heading += Msg(kColumns[i].heading);
        }
        result = Write(heading + "\r", kReportWriteFailed);
    }
    const int16 scope = Prefs().GetInt16(kPrefsPriceItemScope);
    int32 processed = 0;
    // Pass 0 lists the rows of kind 0 and pass 1 the frames of kind 1, so pictures follow all
    // texts. With a definition in use, scope 1 leaves out the second pass and scope 2 the first.
    for (int16 pass = 0; result == 0 && notMerged == 0 && pass < 2; ++pass) {
        if (inUse && ((pass == 1 && scope == 1) || (pass == 0 && scope == 2)))
            continue;
        // The picture heading parts the two groups, so it is written only when both passes run.
        if (pass == 1 && (!inUse || scope == 0))
            result = Write("\r" + Key("0x1B9E00kVXCVPictureReportString") + "\r\r", kReportWriteFailed);
        for (int32 index = 0; result == 0; ++index) {
            // Reset before each read, so a field the lookup does not set cannot carry over from
            // the row before.
            row = ReportRow{};
            GetReportRow(index, &row, &found);
            if (!found)
                break;
            if (row.kind != pass)
                continue;
            std::string line;
            // A flag instead of a test for an empty line: if the first cell is empty, its tab must
            // still follow, or the later cells would move one column to the left.
            bool first = true;
            for (size_t i = 0; i < std::size(kColumns); ++i) {
                if (!ColumnOn(i))
                    continue;
                if (!first)
                    line += '\t';
                first = false;
                line += Value(i, row);
            }
            result = Write(line + "\r", kReportWriteFailed);
            ++processed;
            // Counts over both passes: 30 of 120 rows give 25. When processed reaches count the
            // value is 100 without a division, which also covers a count of 0.
            ShowProgress(kWritingListKey, processed >= count ? 100 : processed * 100 / count);
        }
    }
    Flush();
    return result;
}

int16 WriteExceptionList(int16 status)
{
    // The status passed in is handed back unchanged when there is nothing to write, so an earlier
    // error is not lost.
    if (!gReportFile || !On(kPrefsReportExceptionList))
        return status;
    ShowProgress(kExceptionKey, 0);
    const std::string title = Key("0x1B9E00kVXCVReportTitleUnassignedKeys");
    const int16 result = WriteUnassignedKeys(gReportFile, Prefs().GetInt16(kPrefsReportSortOrder), -1,
                                             title.c_str(), status);
    ShowProgress(kExceptionKey, kProgressClose);
    return result;
}

// Lists the keys in the first section's database that no report entry used. The keys are read into
// memory first and then checked against the entries, in one of two ways depending on the sort
// order.
int16 WriteUnassignedKeys(int16 file, int16 sortOrder, int32, const char* title, int16 status)
{
    if (status != 0)
        return status;
    // Write has no file parameter and goes to gReportFile, so the target is swapped in here and
    // restored before the end. A new return in between would have to restore it too.
    const int16 saved = gReportFile;
    gReportFile = file;
    int32 count = 0;
    CountReportEntries(&count);
    status = Write(std::string("\r\r") + (title ? title : "") + "\r\r", kExceptionListWriteFailed);
    bool wrote = false;
    ReportSection* section = GetFirstReportSection(0);
    if (status == 0 && section) {
        ddfRec* definition = nullptr;
        databaseRec* database = nullptr;
        int16 outcome = 0, encoding = 0;
        if (FindRecordDefinition(section->definitionName, &definition, 0) == 0 && definition &&
            OpenDatabase(definition, false, false, false, &database, &outcome, &encoding, nullptr, 0, nullptr) == 0 &&
            database) {
            std::vector<std::string> keys;
            for (int32 n = 0;; ++n) {
                Str255 key = {0};
                bool found = false;
                if (GetRecordKey(database, n, key, &found, 0) != 0 || !found)
                    break;
                keys.push_back(P(key));
            }
            auto compare = [](const std::string& a, const std::string& b, bool caseSensitive) {
                return CompareText(caseSensitive, a.data(), int32(a.size()), b.data(), int32(b.size()));
            };
            // Skips empty keys and does nothing after a failed write. It also notes that a key was
            // listed, which keeps the none text at the end from being written.
            auto emit = [&](const std::string& key) {
                if (key.empty() || status != 0)
                    return;
                status = Write(key + "\r", kExceptionListWriteFailed);
                wrote = true;
            };
            ReportEntry* tail = GetReportEntryTail();
            auto entries = [&](auto&& visit) {
                if (!tail)
                    return;
                // The entries form a ring that is reached through its tail, so tail->next is the
                // first one. The tail is tested after the visit, so the last entry is seen too:
                // for A, B, C with tail C the visits are A, B, C. A visitor ends the walk early by
                // answering false.
                for (ReportEntry* e = tail->next;; e = e->next) {
                    if (!visit(*e) || e == tail)
                        break;
                }
            };
            // Walks both lists side by side in a single pass, which needs keys and entries in the
            // same ascending order. Keys 10, 20, 30, 40 against entries 20, 20, 40: the first 20
            // writes 10 and steps over 20, the second is skipped as a repeat, and 40 writes 30 and
            // steps over 40.
            if (sortOrder == 2) {
                size_t at = 0;
                std::string previous;
                bool havePrevious = false;
                int32 seen = 0;
                entries([&](const ReportEntry& e) {
                    ++seen;
                    // Without a count the display goes straight to 100, which avoids a division by
                    // zero.
                    ShowProgress(kExceptionKey, count ? seen * 100 / count : 100);
                    const std::string key = P(e.key);
                    // Entries of another definition say nothing about this database, and a
                    // repeated key has been dealt with already; both go on to the next entry
                    // unless a write has failed.
                    if (PStrCompare(e.section->definitionName, section->definitionName) != 0 ||
                        (havePrevious && key == previous))
                        return status == 0;
                    previous = key;
                    havePrevious = true;
                    while (at < keys.size()) {
                        const int16 c = compare(keys[at], key, e.keyCaseSensitive != 0);
                        // The key sorts after this entry, so it may still match a later one and
                        // has to wait.
                        if (c > 0)
                            break;
                        if (c < 0)
                            emit(keys[at]);
                        ++at;
                    }
                    return status == 0;
                });
                // Keys left over sort after the last entry, so no entry used them.
                for (; at < keys.size(); ++at)
                    emit(keys[at]);
            } else {
                // Needs no order, but may compare each key with every entry; the unused keys come
                // out in database order.
                for (const std::string& key : keys) {
                    bool used = false;
                    entries([&](const ReportEntry& e) {
                        used = PStrCompare(e.section->definitionName, section->definitionName) == 0 &&
                               compare(P(e.key), key, e.keyCaseSensitive != 0) == 0;
                        // Ends the walk at the first match, since one use is enough to keep the
                        // key out of the list.
                        return !used;
                    });
                    if (!used)
                        emit(key);
                }
            }
        }
        // Runs whether or not the database could be opened, and closes all open databases, so a
        // caller must not go on using one it opened before.
        CloseAllDatabases(0);
    }
    if (status == 0 && !wrote)
        status = Write(Key("0x1B9E00kVXCVDefaultNoneString") + "\r", kExceptionListWriteFailed);
    ShowProgress(kExceptionKey, 100);
    gReportFile = saved;
    return status;
}

int16 CloseMergeReport()
{
    if (gReportFile) {
        // Flushed before closing, and set to 0 afterwards so that a second call does nothing and
        // later writes find no open file. The path is kept, so GetReportPath still answers it.
        Flush();
        FileClose(gReportFile);
        gReportFile = 0;
    }
    return 0;
}
