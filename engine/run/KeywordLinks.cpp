// Keyword links (see KeywordLinks.h).
#include "engine/run/KeywordLinks.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "common/StringHelpers.h"
#include "engine/datasources/RecordDefinitionModel.h"
#include "engine/shell/DateTime.h"
#include "engine/fetch/LinkDataFetch.h"
#include "engine/pages/PageLocation.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/PMString.h"

namespace {

enum keywordKind { kKeywordRecordNumber, kKeywordDate, kKeywordTime, kKeywordDocumentName, kKeywordPageNumber };

struct keywordName {
    keywordKind kind;
    const char* key;
};

const keywordName kKeywords[] = {
    {kKeywordRecordNumber, "0x1B9D00kVXCVKeywordLinksRecordNumKeywordStringKey"},
    {kKeywordDate, "0x1B9D00kVXCVKeywordLinksDateKeywordStringKey"},
    {kKeywordTime, "0x1B9D00kVXCVKeywordLinksTimeKeywordStringKey"},
    {kKeywordDocumentName, "0x1B9D00kVXCVKeywordLinksCurDocNameKeywordStringKey"},
    {kKeywordPageNumber, "0x1B9D00kVXCVKeywordLinksPageNumKeywordStringKey"},
};

const char* const kMonthKeys[] = {
    "0x1B9E00kVXCVMonthJanuary", "0x1B9E00kVXCVMonthFebruary", "0x1B9E00kVXCVMonthMarch",
    "0x1B9E00kVXCVMonthApril",   "0x1B9E00kVXCVMonthMay",      "0x1B9E00kVXCVMonthJune",
    "0x1B9E00kVXCVMonthJuly",    "0x1B9E00kVXCVMonthAugust",   "0x1B9E00kVXCVMonthSeptember",
    "0x1B9E00kVXCVMonthOctober", "0x1B9E00kVXCVMonthNovember", "0x1B9E00kVXCVMonthDecember",
};

std::string Translated(const char* key)
{
    PMString s(key);
    s.Translate();
    return s.GetPlatformString();
}

std::string PascalText(ConstStringPtr p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

bool ItemValid(const UIDRef* item) { return item && item->db && item->uid != kInvalidUID; }

// The keyword's value; false when this run cannot give it.
bool KeywordValue(keywordKind kind, int32 recordNumber, const UIDRef* itemA, std::string* out)
{
    switch (kind) {
    case kKeywordRecordNumber:
        *out = std::to_string(recordNumber);
        return true;
    case kKeywordDate: {
        int32 now = 0;
        GetCurrentSeconds(&now);
        dateRec date{};
        SecondsToDateRec(uint32(now), &date);
        if (date.month < 1 || date.month > 12)
            return false;
        *out = std::to_string(date.day) + " " + Translated(kMonthKeys[date.month - 1]) + " " +
               std::to_string(date.year);
        return true;
    }
    case kKeywordTime: {
        int32 now = 0;
        GetCurrentSeconds(&now);
        Str255 text = {0};
        FormatTimePStr(uint32(now), false, text);
        *out = PascalText(text);
        return true;
    }
    case kKeywordDocumentName:
    case kKeywordPageNumber: {
        if (!ItemValid(itemA))
            return false;
        int32 pageIndex = -1;
        Str255 documentName = {0};
        GetItemPageInfo(itemA->db, itemA->uid, &pageIndex, nullptr, nullptr, documentName, 1, 1, 1, nullptr);
        if (kind == kKeywordDocumentName) {
            *out = PascalText(documentName);
            return true;
        }
        if (pageIndex < 0)   // on the pasteboard
            return false;
        *out = std::to_string(pageIndex + 1);
        return true;
    }
    }
    return false;
}

}  // namespace

int16 GetKeywordLinkValue(const extractionRec* extraction, Ptr* data, int32* length, int32 recordNumber,
                          const UIDRef* itemA, const UIDRef* itemB, int16 fetchStatus, int16 status)
{
    (void)itemB;
    (void)fetchStatus;
    if (status != 0)
        return status;
    if (!extraction || !data || !length)
        return 0;
    // The data function's second parameter is for keywords that take one;
    // none of these does.
    ConstStringPtr source = extraction->dataFunction[0] ? extraction->dataFunction : extraction->name;
    const std::string name = PascalText(source);
    if (name.empty() || name[0] != '_')
        return 0;
    for (const keywordName& k : kKeywords) {
        if (Translated(k.key) != name)
            continue;
        std::string value;
        if (!KeywordValue(k.kind, recordNumber, itemA, &value))
            return 0;
        Ptr block = NewPtr(Size(value.size()));
        if (!block && !value.empty())
            return kNoMemoryForFormattedData;
        if (!value.empty())
            std::memcpy(block, value.data(), value.size());
        if (*data)
            DisposePtr(*data);
        *data = block;
        *length = int32(value.size());
        return 0;
    }
    return 0;
}

void ClearJobKeywordValues() {}
