// Label layout, copies and build-document requests (see BuildRequests.h).
#include "engine/requests/BuildRequests.h"

#include "engine/datasources/ValueChecks.h"
#include "engine/fetch/RecordRanges.h"
#include "engine/merge/ItemRecords.h"
#include "engine/requests/RequestHandlers.h"
#include "engine/run/RecordSequence.h"
#include "engine/shell/Alerts.h"
#include "engine/shell/AppPrefs.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/shell/EngineState.h"
#include "engine/shell/PluginDialogs.h"
#include "platform/sdk/CAlert.h"

#include <cstddef>
#include <cstring>
#include <vector>

namespace {

constexpr int32 kLabelLayoutDialog = 314;
constexpr int32 kCopiesDialog = 315;
constexpr const char* kNoOpenDocumentKey = "0x1B9E00kVXCVNoOpenDocumentMessageKey";

// The desktop's dialogs: a server shows none, so each ends cancelled.
bool DialogConfirmed(int32 resourceID)
{
    OpenDialogAt(resourceID, kModalDialogKind, 0, kDialogDefaultPosition, kDialogDefaultPosition, 0);
    return false;
}

void TellNoOpenDocument()
{
    PMString text(kNoOpenDocumentKey);
    text.Translate();
    if (IsModuleDrivenRun() && GetLogFilePath()) {
        const std::string bytes = text.GetPlatformString();
        AppendToLogFile(bytes.data(), int32(bytes.size()));
        return;
    }
    CAlert::InformationAlert(text);
}

}  // namespace

// p0 UIDRef* document, p1 int16* dialog switch; in p2 across, p3 down, p4
// order (one-based) as int32s, p5 blanks and p6 reverse as int16s; out p7
// int32 cancelled, p8-p12 as p2-p6. Each may be null.
std::optional<int16> HandleSetLabelLayout(EngineRequest& request)
{
    const UIDRef* document = request.ArgAs<const UIDRef>(0);
    const int16* dialog = request.ArgAs<const int16>(1);
    const int32* across = request.ArgAs<const int32>(2);
    const int32* down = request.ArgAs<const int32>(3);
    const int32* order = request.ArgAs<const int32>(4);
    const int16* blanks = request.ArgAs<const int16>(5);
    const int16* reverse = request.ArgAs<const int16>(6);
    if (int32* cancelled = request.ArgAs<int32>(7))
        *cancelled = 0;
    SetPendingLabelLayout(across, down, order, blanks, reverse);

    if (dialog && *dialog != 0) {
        if (!DialogConfirmed(kLabelLayoutDialog))
            if (int32* cancelled = request.ArgAs<int32>(7))
                *cancelled = 1;
    } else {
        // The document's record (the settings' copy when it has none), with
        // the given values over it.
        uint8 record[kLabelLayoutRecordSize];
        std::memcpy(record, GetAppPrefs().bytes + kPrefsLabelLayout, sizeof record);
        GetLabelLayout(document, record);
        labelLayoutRec layout;
        std::memcpy(&layout, record, sizeof layout);
        UpdateLabelLayoutFromRequest(&layout);
        // A sheet needs at least one cell across and down: the sequencing
        // divides by both.
        if (layout.first < 1 || layout.second < 1) {
            ClearPendingLabelLayout();
            return kBadImpositionSettings;
        }
        std::memcpy(record, &layout, sizeof layout);
        std::memcpy(GetAppPrefs().bytes + kPrefsLabelLayout, record, sizeof record);
        SetLabelLayout(document, record);
        WritePreferences();
    }

    const labelLayoutRec kept = GetPrefsLabelLayout();
    if (int32* out = request.ArgAs<int32>(8))
        *out = kept.first;
    if (int32* out = request.ArgAs<int32>(9))
        *out = kept.second;
    if (int32* out = request.ArgAs<int32>(10))
        *out = kept.third + 1;
    if (int16* out = request.ArgAs<int16>(11))
        *out = kept.fourth;
    if (int16* out = request.ArgAs<int16>(12))
        *out = kept.fifth;
    ClearPendingLabelLayout();
    return 0;
}

// p0 int16* dialog switch, p1 int32* copies number (needed without a text),
// p2 PMString* copies text; out p3 int32 cancelled, p4 int32 duplication
// value, p5 PMString duplication text.
std::optional<int16> HandleSetCopies(EngineRequest& request)
{
    const int16* dialog = request.ArgAs<const int16>(0);
    const int32* number = request.ArgAs<const int32>(1);
    const PMString* text = request.ArgAs<const PMString>(2);
    const bool byText = text && !text->IsEmpty();
    if (!byText && !number)
        return std::nullopt;
    int32* cancelled = request.ArgAs<int32>(3);
    if (cancelled)
        *cancelled = 0;

    recordDuplication& duplication = GetRecordDuplication();
    if (byText) {
        duplication.count = 0;
        duplication.field = *text;
    } else {
        duplication.count = *number;
        duplication.field.Clear();
    }
    if (dialog && *dialog != 0 && !DialogConfirmed(kCopiesDialog) && cancelled)
        *cancelled = 1;

    if (int32* value = request.ArgAs<int32>(4))
        *value = duplication.count;
    if (PMString* out = request.ArgAs<PMString>(5); out && text)
        *out = duplication.field;
    return 0;
}

namespace {

// What 1294 answers: the drivers read the copies table through the pointer
// at offset 8 (an int32 count, then the copies of each page set).
struct PageSetCopiesRecord {
    void* reserved = nullptr;
    const int32* table = nullptr;
};
static_assert(offsetof(PageSetCopiesRecord, table) == 8);

}  // namespace

// p0 out: the record of the engine's copies list when it holds entries, else
// null; the record and its table stay the engine's, as the list was at the
// request, until the next 1294.
std::optional<int16> HandleGetPageSetCopies(EngineRequest& request)
{
    static std::vector<int32> table;
    static PageSetCopiesRecord record;
    if (void** out = request.ArgAs<void*>(0)) {
        const recordNumberList& copies = GetRecordCopiesList();
        table.assign(1, int32(copies.size()));
        table.insert(table.end(), copies.begin(), copies.end());
        record.table = table.data();
        *out = copies.empty() ? nullptr : &record;
    }
    return 0;
}

void RequestBuildDocument(int32 code, int32 argument, const char* name, const PMString* rangeText)
{
    (void)name;   // names the run only in the desktop's progress
    appPrefsRec& prefs = GetAppPrefs();
    recordRangeSettings& range = GetRecordRangeSettings();
    const bool kindOne = prefs.GetInt32(kPrefsSequencingKind) == 1;

    GetEngineRunState().mergeCommand = code;
    prefs.SetInt32(kPrefsMergeCommand, code);
    if (code == 1)
        prefs.SetInt32(kPrefsSelectedFormatId, argument);

    if (rangeText) {
        int32 first = range.first, last = range.last;
        ClearRecordList(&GetJobRecordNumberList());
        if (ParseRecordRange(*rangeText, &first, &last, &GetJobRecordNumberList(), nullptr) != 0)
            return;
        range.first = first;
        range.last = last;
        range.allRecords = 0;
        prefs.SetByte(kPrefsRememberedRangeFlag, 1);
        prefs.SetInt32(kPrefsRememberedPerDocument, kindOne ? range.recordsPerDocument : 1);
        WritePreferences();
    } else {
        range.first = range.last = 0;
        range.allRecords = 1;
        prefs.SetByte(kPrefsRememberedRangeFlag, 0);
    }
    if (kindOne)
        range.recordsPerDocument = prefs.GetInt32(kPrefsRememberedPerDocument);

    prefs.SetByte(kPrefsPriceReportRequest, 0);
    range.buildRequested = 1;
    VXCVEngineStatus = BeginDocumentBuild(VXCVEngineStatus, nullptr, range.allRecords);
}

void HandleBuildDocumentCommand(int32 code, int32 argument, const char* name, const PMString* rangeText)
{
    if (!GetFrontDocument()) {
        TellNoOpenDocument();
        return;
    }
    RequestBuildDocument(code, argument, name, rangeText);
}
