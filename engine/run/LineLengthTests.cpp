// The line-test table and its search (see LineLengthTests.h).
#include "engine/run/LineLengthTests.h"

#include <cstring>
#include <string>
#include <vector>

#include "common/HostApplication.h"
#include "common/StringHelpers.h"
#include "engine/datasources/Progress.h"
#include "engine/datasources/RecordDefinitionModel.h"
#include "engine/datasources/RecordLookup.h"
#include "engine/fetch/LinkDataFetch.h"
#include "engine/shell/Alerts.h"
#include "engine/shell/TranslationTables.h"
#include "engine/tags/LinkRecords.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/IFontMgr.h"
#include "platform/sdk/InterfacePtr.h"

namespace {

std::vector<LineTestEntry>& Table()
{
    static std::vector<LineTestEntry> table;
    return table;
}

}  // namespace

void AppendLineTestEntry(const LineTestEntry& entry) { Table().push_back(entry); }

LineTestEntry& LastLineTestEntry() { return Table().back(); }

void ClearLineTestTable() { Table().clear(); }

int32 FindLineTestRecord(ConstStr255Param extractionName)
{
    if (!extractionName)
        return -1;
    const PMString name(reinterpret_cast<const char*>(extractionName + 1), extractionName[0]);
    for (const LineTestEntry& entry : Table()) {
        if (entry.name == name)
            return entry.bestRecord;
    }
    return -1;
}

namespace {

constexpr int16 kTransTableFailed = 262;
constexpr int16 kFetchAbandoned = -6;
constexpr const char* kFontName = "Helvetica";
constexpr PMReal kFontSize = 9;

// The data's width in points in the measuring font, truncated; 0 when the
// font cannot be had.
int32 MeasuredWidth(const char* data, int32 length, bool utf8)
{
    InterfacePtr<IFontMgr> fonts(QueryHostApplication(), IID_IFONTMGR);
    if (!fonts)
        return 0;
    const std::string bytes(data, size_t(length));
    const PMString text = utf8 ? PMString::FromUTF8(bytes) : PMString(bytes.c_str());
    PMString name(kFontName);
    name.SetTranslatable(false);
    PMReal width = 0;
    if (!fonts->MeasureText(name, PMMatrix(kFontSize, 0, 0, kFontSize, 0, 0), text, &width))
        return 0;
    return int32(width);
}

void Progress(const ddfRec*, const extractionRec& extraction, int16 longest, int32 percent)
{
    Str255 title = {0};
    GetTranslatedPStr(longest ? "0x1B9B00kVXCVMsgStr220Key" : "0x1B9B00kVXCVMsgStr221Key", title);
    PStrAppendCStr(title, "\"");
    PStrAppend(title, extraction.name);
    PStrAppendCStr(title, "\"");
    UpdateProgress(title, percent, true, 0, 0, 0);
}

}  // namespace

int16 FindLineTestRecords(ddfRec* definition, databaseRec* database, int32 encoding, int32 firstRecord,
                          int32 recordCount, int16 longest, uint16* stopped, int16 status)
{
    if (status != 0)
        return status;
    uint16 localStop = 0;
    uint16* stop = stopped ? stopped : &localStop;
    *stop = 1;
    if (!definition)
        return 0;
    if (definition->useTransTable && LoadTransTable1(definition->transTable) != 0)
        return kTransTableFailed;
    int32 count = 0;
    for (extractionRec* e = nullptr; GetExtractionRecord(definition, count, &e, 0) == 0 && e; ++count) {
    }
    *stop = 0;
    const bool utf8 = encoding == 1;
    for (int32 i = 0; i < count && status == 0; ++i) {
        extractionRec* extraction = nullptr;
        GetExtractionRecord(definition, i, &extraction, 0);
        Progress(definition, *extraction, longest, i * 100 / count);
        LineTestEntry entry;
        PMStringFromPStr(entry.name, extraction->name, false);
        entry.bestRecord = firstRecord;
        AppendLineTestEntry(entry);
        for (int32 r = firstRecord; r < firstRecord + recordCount; ++r) {
            dbLinkRec link;
            std::memset(&link, 0, sizeof link);
            NumToPStr(r, link.key);
            PStrCopyMax(link.extractionRecord, extraction->name, sizeof link.extractionRecord);
            Ptr data = nullptr;
            int32 length = 0;
            int16 fetchStatus = 0;
            bool mergeable = true;
            extractionRec* found = extraction;
            styleRec* style = nullptr;
            int32 record = r;
            status = FetchLinkData(definition, database, &link, utf8, 0, nullptr, &data, &length, &fetchStatus,
                                   &mergeable, &found, &style, &record, nullptr, status);
            if (status == 0)
                status = FormatExtractedData(found, style, utf8, &fetchStatus, &data, &length, nullptr, nullptr,
                                             nullptr, record, status);
            auto release = [&data] {
                if (data)
                    DisposePtr(data);
                data = nullptr;
            };
            if (status != 0) {
                release();
                ShowErrorNumber(nullptr, status);
                break;
            }
            if (fetchStatus == kFetchAbandoned) {
                release();
                UpdateProgress(nullptr, kProgressClose, true, 0, 0, 0);
                *stop = 1;
                return 0;
            }
            if (fetchStatus == -1 || fetchStatus == kFetchNoMatch) {
                release();
                ShowErrorKey("0x1B9E00kVXCVErrorGettingData");
                break;
            }
            const bool skipNoData = fetchStatus == kFetchNoData && extraction->nodata != 0 && extraction->nodata != 3;
            if (!skipNoData && data && length > 0) {
                const int32 width = MeasuredWidth(data, length, utf8);
                LineTestEntry& best = LastLineTestEntry();
                const bool better = best.bestLength == 0 || (longest ? width > best.bestLength : width < best.bestLength);
                if (better && width > 0) {
                    best.bestLength = width;
                    best.bestRecord = r;
                }
            }
            release();
        }
    }
    UpdateProgress(nullptr, kProgressClose, true, 0, 0, 0);
    if (status != 0)
        *stop = 1;
    return status;
}
