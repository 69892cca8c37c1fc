// Keyword links (see KeywordLinks.h).
#include "engine/run/KeywordLinks.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

#include "common/StringHelpers.h"
#include "engine/datasources/RecordDefinitionModel.h"
#include "engine/fetch/DataSourceQueries.h"
#include "engine/fetch/FieldPlaceholders.h"
#include "engine/fetch/LinkDataFetch.h"
#include "engine/merge/DocumentWalkers.h"
#include "engine/pages/PageLocation.h"
#include "engine/requests/DriverJob.h"
#include "engine/requests/RequestWrappers.h"
#include "engine/requests/SessionRequests.h"
#include "engine/run/JobLinkLists.h"
#include "engine/run/MergeJobState.h"
#include "engine/shell/Alerts.h"
#include "engine/shell/AppPrefs.h"
#include "engine/shell/Base64.h"
#include "engine/shell/DateTime.h"
#include "engine/shell/EngineGlobals.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/HostIDs.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/IPageList.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/PMString.h"
#include "platform/sdk/StringTables.h"

namespace {

enum keywordKind {
    kTimeStart, kTime, kDateLong, kDate, kCurDocName, kPageName, kPageNum, kRecordNum, kConsecutiveNumber,
    kPageSetPageNumber, kPageSetPageCount, kJobCount, kJobsToProcess, kDay, kMonthName, kMonth, kYearLong,
    kYear, kRead2DBarcodeData, kSheetCounter, kJobSheetCounter, kSideNumber, kDataFileName, kDataFilePath,
    kDataFileRecordCount, kDataFileBaseName, kDecodeBase64, kPadDataLeft, kPadDataRight,
};

// In test order: each keyword ahead of any shorter keyword that begins it.
const char* const kKeywordKeys[] = {
    "0x1B9D00kVXCVKeywordLinksTimeStartKeywordStringKey",
    "0x1B9D00kVXCVKeywordLinksTimeKeywordStringKey",
    "0x1B9D00kVXCVKeywordLinksDateLongKeywordStringKey",
    "0x1B9D00kVXCVKeywordLinksDateKeywordStringKey",
    "0x1B9D00kVXCVKeywordLinksCurDocNameKeywordStringKey",
    "0x1B9D00kVXCVKeywordLinksPageNameKeywordStringKey",
    "0x1B9D00kVXCVKeywordLinksPageNumKeywordStringKey",
    "0x1B9D00kVXCVKeywordLinksRecordNumKeywordStringKey",
    "0x1B9D00kVXCVKeywordLinksConsecutiveNumberKeywordStringKey",
    "0x1B9D00kVXCVKeywordLinksPageSetPageNumberKeywordStringKey",
    "0x1B9D00kVXCVKeywordLinksPageSetPageCountKeywordStringKey",
    "0x1B9D00kVXCVKeywordLinksJobCountKeywordStringKey",
    "0x1B9D00kVXCVKeywordLinksJobsToProcessKeywordStringKey",
    "0x1B9D00kVXCVKeywordLinksDayKeywordStringKey",
    "0x1B9D00kVXCVKeywordLinksMonthNameKeywordStringKey",
    "0x1B9D00kVXCVKeywordLinksMonthKeywordStringKey",
    "0x1B9D00kVXCVKeywordLinksYearLongKeywordStringKey",
    "0x1B9D00kVXCVKeywordLinksYearKeywordStringKey",
    "0x1B9D00kVXCVKeywordLinksRead2DBarcodeDataKeywordStringKey",
    "0x1B9D00kVXCVKeywordLinksSheetCounterKeywordStringKey",
    "0x1B9D00kVXCVKeywordLinksJobSheetCounterKeywordStringKey",
    "0x1B9D00kVXCVKeywordLinksSideNumberKeywordStringKey",
    "0x1DB400kVXCVKeywordLinksDataFileNameKeywordStringKey",
    "0x1DB400kVXCVKeywordLinksDataFilePathKeywordStringKey",
    "0x1DB400kVXCVKeywordLinksDataFileRecordCountKeywordStringKey",
    "0x1B9B00kVXCVKeywordLinksDataFileBaseNameKeywordStringKey",
    "0x1B9B00kVXCVKeywordLinksDecodeBase64KeywordStringKey",
    "0x1B9B00kVXCVKeywordLinksPadDataLeftKeywordStringKey",
    "0x1B9B00kVXCVKeywordLinksPadDataRightKeywordStringKey",
};
static_assert(std::size(kKeywordKeys) == kPadDataRight + 1);

constexpr const char* kBadBase64Key = "0x1B9B00kVXCVKeywordLinksBadBase64Key";

// The captured job values, in the order short date, long date, day, month,
// month name, two-digit year, four-digit year, start time, document name,
// job count. An empty slot is computed live.
enum { kSlotShortDate, kSlotLongDate, kSlotDay, kSlotMonth, kSlotMonthName, kSlotYear2, kSlotYear4,
       kSlotStartTime, kSlotDocumentName, kSlotJobCount, kSlotCount };
Str255 gJobKeywordValues[kSlotCount];

// A keyword that cannot be given here leaves the data as it was.
constexpr int16 kKeywordUnavailable = -1;

std::string PascalText(ConstStringPtr p) { return p ? std::string(reinterpret_cast<const char*>(p + 1), p[0]) : ""; }

void SetPascal(StringPtr out, const std::string& text, int32 capacity = 256)
{
    const size_t room = capacity > 1 ? size_t(capacity - 1) : 0;
    const size_t n = text.size() < room ? text.size() : room;
    out[0] = uint8(n);
    std::memcpy(out + 1, text.data(), n);
}

dateRec Now()
{
    int32 seconds = 0;
    GetCurrentSeconds(&seconds);
    dateRec date{};
    SecondsToDateRec(uint32(seconds), &date);
    return date;
}

std::string TimeText(bool withSeconds)
{
    int32 seconds = 0;
    GetCurrentSeconds(&seconds);
    Str255 text = {0};
    FormatTimePStr(uint32(seconds), withSeconds, text);
    return PascalText(text);
}

std::string MonthNameOf(int16 month)
{
    const std::vector<PMString>& names = GetMonthNames();
    if (month < 1 || size_t(month) > names.size())
        return std::string();
    return names[size_t(month - 1)].GetPlatformString();
}

std::string TwoDigitYear(int16 year)
{
    const std::string text = std::to_string(year);
    return text.size() <= 2 ? text : text.substr(text.size() - 2);
}

// The captured value, or the live one.
std::string Captured(int32 slot, const std::string& live)
{
    return gJobKeywordValues[slot][0] ? PascalText(gJobKeywordValues[slot]) : live;
}

// Sheet modes: 1 two pages a sheet; 2 the same when the job document has an
// even page count; anything else one page a sheet.
bool TwoPagesPerSheet(int16 sheetMode)
{
    if (sheetMode == 1)
        return true;
    return sheetMode == 2 && GetMergeSession().documentPageCount % 2 == 0;
}

int32 Halved(int32 n, int16 sheetMode) { return TwoPagesPerSheet(sheetMode) ? (n + 1) / 2 : n; }

// The page of the link: the page given, else the page that holds the item.
struct linkPage {
    int32 index = -1;
    Str255 name = {0};
    Str255 documentName = {0};
};

linkPage PageOfLink(IDataBase* itemDB, UID item, IDataBase* pageDB, UID page)
{
    linkPage found;
    if (pageDB && page != kInvalidUID)
        GetPageInfo(pageDB, page, &found.index, nullptr, found.name, found.documentName, 1, 0, 1, nullptr);
    else if (itemDB && item != kInvalidUID)
        GetItemPageInfo(itemDB, item, &found.index, nullptr, found.name, found.documentName, 1, 0, 1, nullptr);
    return found;
}

std::string StackPadText()
{
    return PascalText(GetAppPrefs().PStr(kPrefsTextDefaults + 5 * kPrefsDefaultEntrySize + 1));
}

std::string PrefsCText(int32 offset)
{
    const char* text = reinterpret_cast<const char*>(GetAppPrefs().PStr(offset));
    return std::string(text, strnlen(text, kConsecutiveTextSize - 1));
}

int32 SequenceBase()
{
    int32 base = 0;
    GetSequenceBase(&base);
    return base;
}

struct keywordArgs {
    keywordKind kind;
    const extractionRec* extraction;
    const int32* recordNumber;
    IDataBase* itemDB;
    UID item;
    IDataBase* pageDB;
    UID page;
    int16 sheetMode;
    int16 width;
    char fill;   // 0: no fill text
};

// The value of one keyword into *out (bytes, platform encoding), or the data
// transformed in place for the data keywords. Answers 0, kKeywordUnavailable,
// or an error to hand back.
int16 KeywordValue(const keywordArgs& a, Ptr* value, int32* length, std::string* out, bool* transformed)
{
    *transformed = false;
    auto page = [&] { return PageOfLink(a.itemDB, a.item, a.pageDB, a.page); };
    switch (a.kind) {
    case kTimeStart:
        *out = Captured(kSlotStartTime, TimeText(false));
        return 0;
    case kTime:
        *out = TimeText(true);
        return 0;
    case kDateLong: {
        Str255 text = {0};
        FormatLongDate(text);
        *out = Captured(kSlotLongDate, PascalText(text));
        return 0;
    }
    case kDate: {
        Str255 text = {0};
        FormatShortDate(text);
        *out = Captured(kSlotShortDate, PascalText(text));
        return 0;
    }
    case kCurDocName:
        *out = gJobKeywordValues[kSlotDocumentName][0] ? PascalText(gJobKeywordValues[kSlotDocumentName])
                                                       : PascalText(page().documentName);
        return 0;
    case kPageName:
        *out = PascalText(page().name);
        return 0;
    case kPageNum:
        *out = std::to_string(page().index + 1);
        return 0;
    case kRecordNum:
    case kConsecutiveNumber: {
        if (!a.recordNumber)
            return kKeywordUnavailable;
        const int32 r = MapSelectedRecordIndex(*a.recordNumber, SequenceBase());
        if (r == -2) {
            *out = StackPadText();
            return 0;
        }
        if (a.kind == kRecordNum) {
            *out = std::to_string(r);
            return 0;
        }
        int32 base = 0;
        GetConsecutiveNumberBase(&base);
        base = MapSelectedRecordIndex(base, SequenceBase());
        const appPrefsRec& prefs = GetAppPrefs();
        int32 start = 0;
        const PMString startText(PrefsCText(kPrefsConsecutiveStart).c_str());
        if (!startText.IsEmpty())
            start = startText.GetAsNumber();
        const char pad = char(prefs.GetByte(kPrefsConsecutivePad));
        const char padText[2] = {pad ? pad : '0', 0};
        PMString text;
        AppendPaddedNumber(text, start + r - base, PMString(PrefsCText(kPrefsConsecutivePrefix).c_str()),
                           PMString(PrefsCText(kPrefsConsecutiveSuffix).c_str()),
                           prefs.GetInt32(kPrefsConsecutiveWidth), PMString(padText));
        *out = text.GetPlatformString();
        return 0;
    }
    case kPageSetPageNumber: {
        int32 position = -1, ordinal = 0;
        CountPageInSet(page().index, &position, &ordinal);
        if (position == -2)
            *out = "OMITTED(" + std::to_string(ordinal + 1) + ")";
        else if (position == -1)
            *out = "PP";
        else
            *out = std::to_string(Halved(position + 1, a.sheetMode));
        return 0;
    }
    case kPageSetPageCount: {
        int32 count = 0;
        if (CountPagesInSet(page().index, &count) == 0) {
            if (!a.pageDB || a.page == kInvalidUID)
                return kKeywordUnavailable;
            InterfacePtr<IPageList> pages(a.pageDB, a.pageDB->GetRootUID(), IID_IPAGELIST);
            if (!pages)
                return kKeywordUnavailable;
            count = pages->GetPageCount();
        }
        *out = std::to_string(Halved(count, a.sheetMode));
        return 0;
    }
    case kJobCount:
        *out = std::to_string(GetDriverBatchValues().jobCount);
        return 0;
    case kJobsToProcess:
        *out = std::to_string(GetDriverBatchValues().jobsToProcess);
        return 0;
    case kDay:
        *out = Captured(kSlotDay, std::to_string(Now().day));
        return 0;
    case kMonthName:
        *out = Captured(kSlotMonthName, MonthNameOf(Now().month));
        return 0;
    case kMonth:
        *out = Captured(kSlotMonth, std::to_string(Now().month));
        return 0;
    case kYearLong:
        *out = Captured(kSlotYear4, std::to_string(Now().year));
        return 0;
    case kYear:
        *out = Captured(kSlotYear2, TwoDigitYear(Now().year));
        return 0;
    case kRead2DBarcodeData: {
        if (!value || !length || !a.recordNumber || !a.itemDB || a.item == kInvalidUID)
            return kKeywordUnavailable;
        if (*value)
            DisposePtr(*value);
        *value = nullptr;
        *length = 0;
        *transformed = true;
        PMString text;
        const int16 asked = Request2DBarCodeTagSettings(UIDRef(a.itemDB, a.item), &text);
        if (asked == -1)
            return 0;
        if (asked != 0)
            return asked;
        const UIDRef item(a.itemDB, a.item);
        const int16 expanded =
            ExpandFieldPlaceholders(text, MapSelectedRecordIndex(*a.recordNumber, SequenceBase()), 1, nullptr, &item);
        if (expanded != 0)
            return expanded;
        *out = text.GetPlatformString();
        *transformed = false;
        return 0;
    }
    case kSheetCounter:
        *out = std::to_string(Halved(GetSheetCounter(page().index), a.sheetMode));
        return 0;
    case kJobSheetCounter:
        *out = std::to_string(Halved(GetJobSheetCounter(page().index), a.sheetMode));
        return 0;
    case kSideNumber:
        *out = TwoPagesPerSheet(a.sheetMode) ? std::to_string(2 - (GetJobSheetCounter(page().index) & 1)) : "1";
        return 0;
    case kDataFileName: {
        Str255 name = {0};
        GetDataSourceNamePStr(name);
        *out = PascalText(name);
        return 0;
    }
    case kDataFilePath: {
        PMString name, path;
        GetDataSourceName(name, &path);
        *out = path.GetPlatformString().substr(0, 1023);
        return 0;
    }
    case kDataFileRecordCount: {
        PMString count;
        GetRecordCountText(count, false);
        *out = count.GetPlatformString().substr(0, 255);
        return 0;
    }
    case kDataFileBaseName: {
        Str255 name = {0};
        GetDataSourceBaseNamePStr(name);
        *out = PascalText(name);
        return 0;
    }
    case kDecodeBase64: {
        if (!value || !length || !*value)
            return kKeywordUnavailable;
        int32 decodedLength = 0;
        char* decoded = Base64Decode(*value, *length, &decodedLength);
        if (!decoded) {
            // Not Base64: the data stays, and the record is named once per value.
            const PMString record(PascalText(a.extraction->name).c_str());
            ShowErrorKeyArgs(kBadBase64Key, &record);
            return kKeywordUnavailable;
        }
        *out = std::string(decoded, strnlen(decoded, size_t(decodedLength)));
        std::free(decoded);
        return 0;
    }
    case kPadDataLeft:
    case kPadDataRight:
        if (!value || !length)
            return kKeywordUnavailable;
        if (a.fill)
            PadPtrData(value, length, a.width, a.fill, a.kind == kPadDataLeft);
        *transformed = true;
        return 0;
    }
    return kKeywordUnavailable;
}

int16 ReplaceValue(Ptr* value, int32* length, const std::string& text, bool terminated)
{
    Ptr block = NewPtr(Size(text.size() + (terminated ? 1 : 0)));
    if (!block && (!text.empty() || terminated))
        return kNoMemoryForFormattedData;
    if (!text.empty())
        std::memcpy(block, text.data(), text.size());
    if (terminated)
        block[text.size()] = 0;
    if (*value)
        DisposePtr(*value);
    *value = block;
    *length = int32(text.size());
    return 0;
}

struct KeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// The key's translation as a Pascal string. Every field of every record is
// matched against every keyword, so the translations are kept while the
// string tables stay as they are.
const uint8* TranslatedKeyword(const char* key)
{
    static std::unordered_map<std::string, std::array<uint8, 256>, KeyHash, std::equal_to<>> kept;
    static unsigned long long version = ~0ull;
    if (version != StringTables::Version()) {
        kept.clear();
        version = StringTables::Version();
    }
    auto it = kept.find(std::string_view(key));
    if (it == kept.end()) {
        PMString translated(key);
        translated.Translate();
        std::array<uint8, 256> keyword{};
        PMStringToPStr(translated, keyword.data(), 255);
        it = kept.emplace(key, keyword).first;
    }
    return it->second.data();
}

}  // namespace

bool KeywordNameEquals(ConstStr255Param name, const char* key)
{
    if (!name || !key)
        return false;
    const uint8* keyword = TranslatedKeyword(key);
    return keyword[0] != 0 && name[0] >= keyword[0] && std::memcmp(name + 1, keyword + 1, keyword[0]) == 0;
}

int16 GetKeywordLinkValue(const extractionRec* extraction, Ptr* value, int32* length, const int32* recordNumber,
                          IDataBase* itemDB, UID item, IDataBase* pageDB, UID page, int16* fieldStatus,
                          int16 status)
{
    if (status != 0)
        return status;
    if (!extraction || !value || !length)
        return 0;
    const bool byFunction = extraction->dataFunction[0] != 0;
    ConstStringPtr name = byFunction ? extraction->dataFunction : extraction->name;
    if (name[0] == 0 || name[1] != '_')
        return 0;
    int32 matched = -1;
    for (size_t k = 0; k < std::size(kKeywordKeys) && matched < 0; ++k)
        if (KeywordNameEquals(name, kKeywordKeys[k]))
            matched = int32(k);
    if (matched < 0)
        return 0;

    ConstStringPtr fillText = extraction->dataFunctionArg;
    const keywordArgs args{keywordKind(matched),
                           extraction,
                           recordNumber,
                           itemDB,
                           item,
                           pageDB,
                           page,
                           extraction->dataFunctionParams[0],
                           byFunction ? extraction->dataFunctionParams[1] : int16(0),
                           fillText[0] ? char(fillText[1]) : char(0)};
    std::string text;
    bool transformed = false;
    int16 result = KeywordValue(args, value, length, &text, &transformed);
    if (result == kKeywordUnavailable)
        return 0;
    if (result != 0)
        return result;
    if (!transformed) {
        result = ReplaceValue(value, length, text, args.kind == kConsecutiveNumber);
        if (result != 0)
            return result;
    }
    if (fieldStatus && *fieldStatus == -3) {
        if (args.fill)
            PadPtrData(value, length, args.width, args.fill, true);
        *fieldStatus = 0;
    }
    return 0;
}

void FormatShortDate(StringPtr out)
{
    const dateRec d = Now();
    SetPascal(out, std::to_string(d.month) + "/" + std::to_string(d.day) + "/" + std::to_string(d.year));
}

void FormatLongDate(StringPtr out)
{
    const dateRec d = Now();
    SetPascal(out, MonthNameOf(d.month) + " " + std::to_string(d.day) + ", " + std::to_string(d.year));
}

void GetMonthName(StringPtr out, int32 capacity) { SetPascal(out, MonthNameOf(Now().month), capacity); }

void GetDocumentName(IDataBase* db, UID document, StringPtr out, int32 capacity)
{
    out[0] = 0;
    if (!db)
        return;
    InterfacePtr<IDocument> doc(db, document != kInvalidUID ? document : db->GetRootUID(), IID_IDOCUMENT);
    if (doc)
        SetPascal(out, doc->GetName().GetPlatformString(), capacity);
}

void CaptureJobKeywordValues(IDataBase* db, UID document)
{
    FormatShortDate(gJobKeywordValues[kSlotShortDate]);
    FormatLongDate(gJobKeywordValues[kSlotLongDate]);
    SetPascal(gJobKeywordValues[kSlotDay], std::to_string(Now().day));
    GetDocumentName(db, document, gJobKeywordValues[kSlotDocumentName], 256);
    SetPascal(gJobKeywordValues[kSlotMonth], std::to_string(Now().month));
    GetMonthName(gJobKeywordValues[kSlotMonthName], 256);
    SetPascal(gJobKeywordValues[kSlotJobCount], std::to_string(GetDriverBatchValues().jobCount));
    SetPascal(gJobKeywordValues[kSlotStartTime], TimeText(false));
    SetPascal(gJobKeywordValues[kSlotYear2], TwoDigitYear(Now().year));
    SetPascal(gJobKeywordValues[kSlotYear4], std::to_string(Now().year));
}

void ClearJobKeywordValues()
{
    for (Str255& slot : gJobKeywordValues)
        slot[0] = 0;
}
