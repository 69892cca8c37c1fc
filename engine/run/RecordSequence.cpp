// Record sequence and build preparation (see RecordSequence.h).
#include "engine/run/RecordSequence.h"

#include <algorithm>
#include <vector>

#include "common/StringHelpers.h"
#include "engine/datasources/DataSources.h"
#include "engine/datasources/RecordDefinitionModel.h"
#include "engine/datasources/RecordDefinitionsStore.h"
#include "engine/datasources/RecordLookup.h"
#include "engine/fetch/DataSourceQueries.h"
#include "engine/fetch/LinkDataFetch.h"
#include "engine/fetch/RecordRanges.h"
#include "engine/pages/TextFrames.h"
#include "engine/reports/AssetRegistry.h"
#include "engine/reports/Preflight.h"
#include "engine/run/JobLinkLists.h"
#include "engine/run/LineLengthTests.h"
#include "engine/run/MergeJobState.h"
#include "engine/shell/Alerts.h"
#include "engine/shell/AppPrefs.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/shell/EngineState.h"
#include "engine/shell/TranslationTables.h"
#include "engine/tags/LinkRecords.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/HostIDs.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/InterfacePtr.h"

namespace {

// Merge commands that need the data.
constexpr int32 kCmdPrintToDriver = 1;
constexpr int32 kCmdBuildDocument = 0x10001;
constexpr int32 kCmdProofLinks = 0x20002;
constexpr int32 kCmdPreview = 0x20001;
constexpr int32 kCmdShortestLineTest = 0x20004;
constexpr int32 kCmdLongestLineTest = 0x20005;
constexpr int32 kCmdPreflight = 0x20006;

constexpr int32 kErrRangeOutsideData = 191;
constexpr int32 kErrRecordMissing = 196;
constexpr int32 kErrTransTable = 262;
constexpr int32 kErrNoLinks = 331;
constexpr int32 kErrNoTextLinks = 332;
constexpr int32 kErrNoFrameLinks = 333;

constexpr int16 kRuleContextBuild = 2;
constexpr int16 kRuleContextLineTest = 3;

constexpr const char* kDuplicationInvalidDataKey = "0x1B9E00kVXCVRecordDuplicationInvalidDataErrorKey";
constexpr const char* kCopiesInvalidDataKey = "0x1B9E00kVXCVControlFrameCopiesInvalidDataErrorKey";
constexpr const char* kCopiesInvalidNumberKey = "0x1B9E00kVXCVControlFrameCopiesInvalidNumberErrorKey";
constexpr const char* kCopiesMultipleLinksKey = "0x1B9E00kVXCVControlFrameCopiesMultipleVariableLinksErrorKey";
constexpr const char* kCopiesLinkAndTextKey = "0x1B9E00kVXCVControlFrameCopiesBothLinkAndStaticTextError";
constexpr const char* kCopiesRuleKey = "0x1B9E00kVXCVControlFrameCopiesRuleErrorKey";
constexpr const char* kPageRulesWarningKey = "0x1B9E00kVXCVBuildDocWithPageRulesWarning";

bool NeedsData(int32 command)
{
    switch (command) {
    case 1:
    case 0x10001:
    case 0x10002:
    case 0x10003:
    case 0x20001:
    case 0x20002:
    case 0x20004:
    case 0x20005:
    case 0x20006:
    case 0x20007:
        return true;
    default:
        return false;
    }
}

// A field read as a whole number of at least 0: 0 with *count; 1 when the
// field has no data or is no such number; the fetch's own error otherwise.
// The position is one of the record list (the fetch maps it to its record).
int32 ReadFieldCount(ddfRec* definition, databaseRec* database, const PMString& fieldName, int32 position,
                     int32* count, int16* fetchStatus)
{
    *count = 1;
    *fetchStatus = 0;
    Str255 name = {0};
    fieldName.GetPString(name, 32);
    Ptr data = nullptr;
    int32 length = 0;
    const int16 status = FetchFieldData(definition, database, name, position + HeaderRecordOffset(), false, &data,
                                        &length, fetchStatus, 0);
    int32 result = status;
    if (status == 0) {
        result = 1;
        if (*fetchStatus == 0 && data && length > 0) {
            PMString text(data, length);
            while (!text.IsEmpty() && (text[0] == ' ' || text[0] == '\t'))
                text.Remove(0, 1);
            while (!text.IsEmpty() && (text[text.CharCount() - 1] == ' ' || text[text.CharCount() - 1] == '\t'))
                text.Remove(text.CharCount() - 1, 1);
            int32 err = 0;
            const int32 n = text.GetAsNumber(&err);
            if (err == 0 && n >= 0) {
                *count = n;
                result = 0;
            }
        }
    }
    if (data)
        DisposePtr(data);
    return result;
}

// The record at a list position as the user counts records.
PMString ShownRecord(int32 position)
{
    PMString shown;
    shown.AppendNumber(MapSelectedRecordIndex(position, 0) + 1);
    return shown;
}

void ClearSessionStatusBlock(VXCVMergeJob& job)
{
    job.percentComplete = 0;
    job.driverValue = 0;
    job.jobErrorCode = 0;
    job.cancelRequest = 0;
    job.driverCounters[0] = job.driverCounters[1] = job.driverCounters[2] = 0;
    job.displayFlag = 0;
}

// The links of the job document by the document scan: text links and frame
// links. The server has no job document, and so no links.
struct documentLinkCounts {
    int32 textLinks = 0;
    int32 frameLinks = 0;
};

}  // namespace

recordRangeSettings& GetRecordRangeSettings()
{
    static recordRangeSettings settings;
    return settings;
}

recordDuplication& GetRecordDuplication()
{
    static recordDuplication duplication;
    return duplication;
}

recordNumberList& GetRecordCopiesList()
{
    static recordNumberList list;
    return list;
}

int16 SequencingFromIndex(int32 index, int32* kind, int16* imposition)
{
    static constexpr int32 kKinds[] = {1, 3, 5, 4, 1};
    static constexpr int16 kImposition[] = {0, 0, 0, 0, 1};
    if (index < 0 || index > 4)
        return kBadSequencingIndex;
    if (kind)
        *kind = kKinds[index];
    if (imposition)
        *imposition = kImposition[index];
    return 0;
}

labelLayoutRec GetPrefsLabelLayout()
{
    const appPrefsRec& prefs = GetAppPrefs();
    return labelLayoutRec{prefs.GetInt32(kPrefsLabelLayout), prefs.GetInt32(kPrefsLabelLayout + 4),
                          prefs.GetInt32(kPrefsLabelLayout + 8), prefs.GetInt16(kPrefsLabelLayout + 12),
                          prefs.GetInt16(kPrefsLabelLayout + 14)};
}

void SetPrefsLabelLayout(const labelLayoutRec& layout)
{
    appPrefsRec& prefs = GetAppPrefs();
    prefs.SetInt32(kPrefsLabelLayout, layout.first);
    prefs.SetInt32(kPrefsLabelLayout + 4, layout.second);
    prefs.SetInt32(kPrefsLabelLayout + 8, layout.third);
    prefs.SetInt16(kPrefsLabelLayout + 12, layout.fourth);
    prefs.SetInt16(kPrefsLabelLayout + 14, layout.fifth);
}

void FillRecordListFromRange()
{
    recordNumberList& list = GetJobRecordNumberList();
    recordRangeSettings& range = GetRecordRangeSettings();
    VXCVMergeJob& job = GetMergeJob();
    if (list.empty()) {
        const bool all = range.first == 0 && range.last == 0;
        const int32 first = std::max<int32>(range.first, 1);
        const int32 last = all ? job.recordCount : range.last;
        AddRecordRun(&list, first - 1, last - 1);
    }
    range.first = 1;
    range.last = job.recordCount = list.Length();
}

int32 ExpandRecordDuplication(ddfRec* definition, databaseRec* database, int32 count, const PMString& fieldName)
{
    if (count == 1)
        return 0;
    FillRecordListFromRange();
    recordNumberList& list = GetJobRecordNumberList();
    recordNumberList expanded;
    if (count <= 0) {
        if (fieldName.IsEmpty() || !definition || !database)
            return 1;
        for (int32 position = 0; position < list.Length(); ++position) {
            int32 times = 1;
            int16 fetchStatus = 0;
            const int32 failure = ReadFieldCount(definition, database, fieldName, position, &times, &fetchStatus);
            if (failure != 0) {
                if (failure == 1 || times < 1) {
                    const PMString shown = ShownRecord(position);
                    ShowErrorKeyArgs(kDuplicationInvalidDataKey, &fieldName, &shown);
                }
                return failure;
            }
            for (int32 k = 0; k < times; ++k)
                expanded.push_back(list[size_t(position)]);
        }
    } else {
        for (const int32 entry : list)
            for (int32 k = 0; k < count; ++k)
                expanded.push_back(entry);
    }
    list = expanded;
    GetRecordRangeSettings().first = 1;
    GetRecordRangeSettings().last = GetMergeJob().recordCount = list.Length();
    return 0;
}

bool ReadCopiesControlFrame(const UIDRef& frame, int32* number, PMString* fieldName, int32* position)
{
    if (!frame.db || frame.uid == kInvalidUID || !number || !fieldName || !position)
        return true;
    *number = 0;
    fieldName->Clear();
    *position = 1;

    const UIDRef story = GetTextModelOfFrame(frame.db, frame.uid, 0, nullptr);
    InterfacePtr<ITextModel> model(story.db, story.uid, IID_ITEXTMODEL);
    dbLinkRec link{};
    int32 start = -1, length = -1;
    bool textLink = false;
    if (model) {
        textLink = GetTextLinkAt(model, 0, 0, &link, &start, &length, 0) == 0 && link.readStatus == 0;
        if (!textLink)
            textLink = GetTextLinkAfter(model, 0, 0, &link, &start, &length) == 0 && link.readStatus == 0;
    }
    dbLinkRec frameLink{};
    const bool ownLink = !textLink && GetFrameLinkRecord(frame.db, frame.uid, &frameLink) == 0 &&
                         frameLink.readStatus == 0;

    if (!textLink && !ownLink) {
        PMString text;
        // The story's final character is no part of the number.
        if (model && model->TotalLength() > 1)
            text.SetFromUTF16(model->GetText(0, model->TotalLength() - 1));
        while (!text.IsEmpty() && (text[text.CharCount() - 1] == '\r' || text[text.CharCount() - 1] == ' '))
            text.Remove(text.CharCount() - 1, 1);
        while (!text.IsEmpty() && text[0] == ' ')
            text.Remove(0, 1);
        int32 err = 0;
        const int32 n = text.IsEmpty() ? 0 : text.GetAsNumber(&err);
        if (text.IsEmpty() || err != 0) {
            ShowErrorKey(kCopiesInvalidNumberKey);
            return true;
        }
        *number = n;
        return false;
    }

    if (textLink) {
        dbLinkRec second{};
        int32 secondStart = -1, secondLength = -1;
        if (GetTextLinkAfter(model, start, length, &second, &secondStart, &secondLength) == 0 &&
            second.readStatus == 0 && secondStart != start) {
            ShowErrorKey(kCopiesMultipleLinksKey);
            return true;
        }
        if (length < model->TotalLength() - 1) {
            ShowErrorKey(kCopiesLinkAndTextKey);
            return true;
        }
    }
    const dbLinkRec& chosen = textLink ? link : frameLink;
    if (chosen.ruleName[0] != 0) {
        ShowErrorKey(kCopiesRuleKey);
        return true;
    }
    fieldName->SetPString(chosen.extractionRecord);
    int32 sequence = 0;
    PStrToNum(chosen.key, &sequence);
    *position = sequence;
    return false;
}

int32 ReadRecordCopies(ddfRec* definition, databaseRec* database, int32 sequencing, int32 fixedCopies,
                       const PMString& fieldName, int32 position)
{
    const recordRangeSettings& range = GetRecordRangeSettings();
    const int32 perDocument = std::max<int32>(range.recordsPerDocument, 1);
    const int32 first = range.first;
    int32 last = range.last;
    int32 step = perDocument;
    const int32 pageSets = (range.last - range.first + perDocument) / perDocument;
    if (sequencing != 1) {
        last = pageSets;
        step = 1;
    }
    recordNumberList& copies = GetRecordCopiesList();
    if (fixedCopies > 0) {
        for (int32 i = first - 1; i < last; i += step)
            copies.push_back(fixedCopies);
        return 0;
    }
    if (fieldName.IsEmpty() || !definition || !database)
        return 1;
    for (int32 i = first - 1; i < last; i += step) {
        const int32 record = sequencing == 1 ? i + position - 1 : pageSets * (position - 1) + i;
        int32 count = 1;
        int16 fetchStatus = 0;
        int32 failure = ReadFieldCount(definition, database, fieldName, record, &count, &fetchStatus);
        // No copies of a page set is no count.
        if (failure == 0 && count < 1)
            failure = 1;
        if (failure != 0) {
            if (failure != 1 && count >= 1)
                return failure;
            if (fetchStatus == kFetchBadTag) {
                ShowErrorNumber(nullptr, kErrRecordMissing);
            } else {
                const PMString shown = ShownRecord(record);
                ShowErrorKeyArgs(GetRecordDuplication().asCopies ? kDuplicationInvalidDataKey : kCopiesInvalidDataKey,
                                 &fieldName, &shown);
            }
            return failure;
        }
        copies.push_back(count);
    }
    return 0;
}

int16 BuildRecordSequence(const labelLayoutRec* settings)
{
    const labelLayoutRec layout = settings ? *settings : GetPrefsLabelLayout();
    const int32 across = layout.first;
    const int32 down = layout.second;
    if (across < 1 || down < 1)
        return kBadImpositionSettings;
    const bool byAcross = layout.third != 0;
    const bool blanksOnLastSheet = layout.fourth != 0;
    const bool reverse = layout.fifth != 0;

    FillRecordListFromRange();
    recordNumberList& list = GetJobRecordNumberList();
    const int32 n = list.Length();
    if (n == 0)
        return 0;
    const int32 cells = across * down;
    const int32 sheets = (n + cells - 1) / cells;
    const int32 blanks = cells * sheets - n;

    std::vector<int32> positions;
    auto add = [&](int32 p) {
        if (int32(positions.size()) < blanks)
            positions.push_back(p);
    };
    if (blanksOnLastSheet && byAcross) {
        for (int32 m = across; m >= 1; --m)
            for (int32 o = down; o >= 1; --o)
                add((sheets * (o - 1) + sheets - 1) * across + m - 1);
    } else if (blanksOnLastSheet) {
        for (int32 m = down; m >= 1; --m)
            for (int32 o = across; o >= 1; --o)
                add(((o - 1) * sheets + sheets - 1) * down + m - 1);
    } else if (byAcross) {
        for (int32 s = sheets; s >= 1; --s)
            for (int32 m = across; m >= 1; --m)
                add((sheets * (down - 1) + s - 1) * across + m - 1);
    } else {
        for (int32 s = sheets; s >= 1; --s)
            for (int32 m = down; m >= 1; --m)
                add((sheets * (across - 1) + s - 1) * down + m - 1);
    }
    std::sort(positions.begin(), positions.end());
    std::vector<int32> padded(list.begin(), list.end());
    for (const int32 p : positions)
        padded.insert(padded.begin() + std::min<size_t>(size_t(p), padded.size()), kPadRecord);

    // Order 0: blocks of D records, A blocks a sheet; else blocks of A, D a sheet.
    const int32 block = byAcross ? across : down;
    const int32 perSheet = byAcross ? down : across;
    recordNumberList ordered;
    for (int32 k = 0; k < sheets; ++k) {
        const int32 m = reverse ? sheets - 1 - k : k;
        for (int32 b = 0; b < perSheet; ++b)
            for (int32 j = 0; j < block; ++j) {
                const int32 i = reverse ? block - 1 - j : j;
                ordered.push_back(padded[size_t((b * sheets + m) * block + i)]);
            }
    }
    list = ordered;
    GetRecordRangeSettings().last = GetMergeJob().recordCount = list.Length();
    return 0;
}

int16 PrepareBuildRecords(int32 command, const uint8* encoding)
{
    (void)encoding;   // the open takes the encoding the index was built with
    VXCVMergeJob& job = GetMergeJob();
    recordRangeSettings& range = GetRecordRangeSettings();
    const appPrefsRec& prefs = GetAppPrefs();

    // No copies control frame can be found before the document scan has
    // found the control frames; there is no job document on a server.
    const UIDRef copiesFrame;

    ddfRec* definition = job.recordDefinition;
    if (!definition)
        FindRecordDefinition(GetCurrentDefinitionName(), &definition, 0);
    if (!definition)
        return 1;
    int16 status = ReopenDataSource(GetCurrentDefinitionName(), &definition, 0);
    if (status != 0)
        return 1;
    databaseRec* database = nullptr;
    int16 outcome = 0, textEncoding = 0;
    status = OpenDatabase(definition, false, false, false, &database, &outcome, &textEncoding, nullptr, 0, nullptr);
    if (status != 0)
        return status;
    if (!database)
        return 1;
    status = UpdateDefinitionFromDataSource(GetCurrentDefinitionName(), database, &definition, 0);
    int32 selected = 0, total = 0;
    status = GetSelectedRecordCount(database, HeaderRecordOffset(), &selected, &total, status);
    if (status != 0)
        return status;
    job.recordDefinition = definition;
    job.database = database;
    job.dataEncoding = textEncoding;
    job.recordCount = selected;

    if (range.first == 0 && range.last == 0) {
        range.first = 1;
        range.last = job.recordCount;
    }
    recordNumberList& list = GetJobRecordNumberList();
    if (!list.empty()) {
        if (range.first < 1 || range.first > list.Length() || list[size_t(range.first - 1)] >= total) {
            ShowErrorNumber(nullptr, kErrRangeOutsideData);
            return kErrRangeOutsideData;
        }
        DropRecordsFrom(&list, total);
        range.last = job.recordCount = list.Length();
    } else {
        if (job.recordCount < range.first) {
            ShowErrorNumber(nullptr, kErrRangeOutsideData);
            return kErrRangeOutsideData;
        }
        range.last = std::min(range.last, job.recordCount);
    }
    range.requestedFirst = range.first;
    range.requestedLast = range.last;

    if (command != kCmdProofLinks && definition) {
        const bool failed = (definition->useTransTable && LoadTransTable1(definition->transTable) != 0) ||
                            (definition->useTransTable2 && LoadTransTable2(definition->transTable2) != 0);
        if (failed) {
            ShowErrorNumber(nullptr, kErrTransTable);
            return kErrTransTable;
        }
    }
    if (command == kCmdBuildDocument && GetEngineRunState().pageRuleCount >= 1 && !AskKey(kPageRulesWarningKey, false, 0))
        return 0;

    // The duplication and sequence dialogs are the desktop's; on a server the
    // duplication, copies and label layout set by the requests are used.
    recordDuplication& duplication = GetRecordDuplication();
    if (prefs.GetByte(kPrefsRecordDuplication)) {
        if (copiesFrame.uid != kInvalidUID) {
            ShowErrorKey("0x1B9C00kVXCVRecordDuplicationAndCopiesControlFrameErrorKey");
            return 0;
        }
        if (command == kCmdPrintToDriver || command == kCmdBuildDocument || command == kCmdPreview ||
            command == kCmdPreflight) {
            if (command == kCmdPrintToDriver && range.recordsPerDocument <= 1)
                duplication.asCopies = 1;
            else if (ExpandRecordDuplication(definition, database, duplication.count, duplication.field) != 0)
                return 0;
        }
    }
    if (command == kCmdPrintToDriver && (copiesFrame.uid != kInvalidUID || duplication.asCopies)) {
        int32 fixed = duplication.count;
        PMString field = duplication.field;
        int32 position = 1;
        if (!duplication.asCopies && ReadCopiesControlFrame(copiesFrame, &fixed, &field, &position))
            return 0;
        if (ReadRecordCopies(definition, database, job.sequencing, fixed, field, position) != 0)
            return 0;
    }
    if (prefs.GetInt16(kPrefsLabelLayoutOn) != 0 && BuildRecordSequence(nullptr) != 0)
        return 0;

    job.runState = 1;
    return 0;
}

int16 BeginDocumentBuild(int16 status, const uint8* encoding, int16 clearRecordList)
{
    if (status != 0)
        return status;
    VXCVMergeJob& job = GetMergeJob();
    recordRangeSettings& range = GetRecordRangeSettings();
    engineRunState& run = GetEngineRunState();
    const appPrefsRec& prefs = GetAppPrefs();

    range.ruleContext = kRuleContextBuild;
    ClearSessionStatusBlock(job);
    ClearMergeLogs();
    if (clearRecordList)
        ClearRecordList(&GetJobRecordNumberList());
    GetRecordCopiesList().clear();
    GetRecordDuplication().asCopies = 0;
    ClearAssetRegistry();
    FreePreflightList(0);

    // The front document is the job document; a server has none.
    documentLinkCounts links;
    run.jobDocument = UIDRef();
    run.pageRuleCount = 0;

    if (!range.buildRequested)
        return 0;
    range.buildRequested = 0;

    ddfRec* definition = nullptr;
    status = FindRecordDefinition(GetCurrentDefinitionName(), &definition, 0);
    if (status != 0 || !definition)
        return status;
    job.recordDefinition = definition;

    job.sequenceBase = prefs.GetByte(kPrefsHeaderRecord) ? 1 : 0;
    job.sequencing = prefs.GetInt32(kPrefsSequencingKind);
    const int32 command = run.mergeCommand;
    if (command == kCmdShortestLineTest || command == kCmdLongestLineTest) {
        range.ruleContext = kRuleContextLineTest;
        job.sequencing = 1;
    }
    job.recordCount = 0;

    if (!NeedsData(command)) {
        job.runState = 1;
        return 0;
    }

    const int16 order = prefs.GetInt16(kPrefsMergeOrder);
    int32 noLinks = 0;
    if (order == 0 && links.textLinks == 0 && links.frameLinks == 0)
        noLinks = kErrNoLinks;
    else if (order == 2 && links.frameLinks == 0)
        noLinks = kErrNoFrameLinks;
    else if (order == 1 && links.textLinks == 0)
        noLinks = kErrNoTextLinks;
    if (noLinks != 0) {
        ShowErrorNumber(nullptr, noLinks);
        return 0;
    }
    const int16 prepared = PrepareBuildRecords(command, encoding);
    // A range outside the data and a missing translation table have been
    // shown already; any other failure is the caller's to show.
    return prepared == kErrRangeOutsideData || prepared == kErrTransTable ? 0 : prepared;
}

int32 GetLinkRecordNumber(int32 pageIndex)
{
    const VXCVJobLinkEntry* pageSet = GetPageLinkEntry(pageIndex);
    if (!pageSet)
        return -1;
    const VXCVMergeJob& job = GetMergeJob();
    const int32 perPass = job.sequencing == 1 ? job.recordsPerPass : 1;
    return perPass * pageSet->pageSetNumber + pageSet->recordOffset + job.currentRecord + job.sequenceBase;
}

int32 SequenceToRecordOffset(int32 sequenceNumber)
{
    const VXCVMergeJob& job = GetMergeJob();
    switch (job.sequencing) {
    case 1:
        return sequenceNumber;
    case 3:
    case 4:
    case 5: {
        // A window of no records per pass forms no page sets.
        if (job.recordsPerPass <= 0)
            return -1;
        const int32 pageSets = (job.rangeEnd - job.rangeStart - 1 + job.recordsPerPass) / job.recordsPerPass;
        return pageSets * (sequenceNumber - 1) + 1;
    }
    default:
        return -1;
    }
}

int32 LookupSequenceNumber(ConstStr255Param extractionName)
{
    const int32 record = FindLineTestRecord(extractionName);
    return record == -1 ? 0 : record;
}

int32 GetPageSetCopies(int32 pageSet, int32* last)
{
    const recordNumberList& copies = GetRecordCopiesList();
    if (pageSet >= 0 && pageSet < int32(copies.size())) {
        if (last)
            *last = copies[size_t(pageSet)];
        return copies[size_t(pageSet)];
    }
    return last ? *last : 1;
}
