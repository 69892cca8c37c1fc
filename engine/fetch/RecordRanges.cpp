// Record-range parsing and record-list operations (see RecordRanges.h).
#include "engine/fetch/RecordRanges.h"

#include <string>

#include "platform/sdk/CAlert.h"

namespace {

// Indexed by error code minus one, so the order must match the codes of RecordRanges.h: code 4
// picks the entry at index 3, the order message. A new code needs its key at the matching place.
const char* const kRangeErrorKeys[] = {
    "0x1B9E00kCVRecordRangeEmptyErrorMsgKey",
    "0x1B9E00kCVRecordRangeInvalidCharactersErrorMsgKey",
    "0x1B9E00kCVRecordRangeIncompleteSequenceErrorMsgKey",
    "0x1B9E00kCVRecordRangeOrderErrorMsgKey",
    "0x1B9E00kCVRecordRangeInvalidNumberErrorMsgKey",
    "0x1B9E00kCVRecordRangeDuplicateRecordsErrorMsgKey",
    "0x1B9E00kCVRecordRangeNoRecordNumbersErrorMsgKey",
    "0x1B9E00kCVRecordRangeRecordZeroErrorMsgKey",
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Walks in from both ends; a text of blanks only makes the two positions meet and gives an empty
// string.
std::string Trimmed(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

// The value is written even when the conversion reports an error, so callers must test the answer
// before using it.
bool ToNumber(const std::string& s, int32* value)
{
    int32 err = 0;
    *value = PMString::FromUTF8(s).GetAsNumber(&err);
    return err == 0;
}

// The order check of a piece that starts at the one-based record `start`.
int16 CheckOrder(const recordNumberList& list, int32 start)
{
    if (list.empty())
        return 0;
    // The list is zero-based and start is one-based, hence the + 1, done in int64 so that the
    // largest int32 cannot overflow. With a list ending in 4 (record 5), start 3 is an order
    // error, 5 a duplicate, and 6 passes.
    const int64_t highest = int64_t(list.back()) + 1;
    if (start < highest)
        return kRecordRangeOrder;
    if (start == highest)
        return kRecordRangeDuplicateRecords;
    return 0;
}

}  // namespace

void ShowRecordRangeError(int16 code)
{
    // Keeps the table index below within 0 to 7.
    if (code < kRecordRangeEmpty || code > kRecordRangeRecordZero)
        return;
    PMString message(kRangeErrorKeys[code - 1]);
    message.Translate();
    CAlert::ErrorAlert(message);
}

int16 AddRecordRun(recordNumberList* list, int32 first, int32 last)
{
    if (!list)
        return 0;
    // Comparing first with the last entry is enough because both the list and the run ascend. On
    // an error nothing has been appended.
    if (!list->empty()) {
        if (first < list->back())
            return kRecordRangeOrder;
        if (first == list->back())
            return kRecordRangeDuplicateRecords;
    }
    // int64 so that a run ending at the largest int32 still ends.
    for (int64_t n = first; n <= last; ++n)
        list->push_back(int32(n));
    return 0;
}

void ClearRecordList(recordNumberList* list)
{
    if (list)
        list->clear();
}

int32 DropRecordsFrom(recordNumberList* list, int32 n)
{
    if (!list)
        return 0;
    int32 removed = 0;
    // Relies on the ascending order: the first entry below n ends the work. From 0, 3, 5, 8 with n
    // = 5, the entries 8 and 5 go and the answer is 2.
    while (!list->empty() && list->back() >= n) {
        list->pop_back();
        ++removed;
    }
    return removed;
}

int16 ParseRecordRange(const PMString& text, int32* first, int32* last, recordNumberList* list,
                       const int16* forceList)
{
    // Stands in when the caller passes no list, so the order checks and the count for last work
    // the same way.
    recordNumberList own;
    recordNumberList& records = list ? *list : own;
    records.clear();

    int16 code = 0;
    const std::string bytes = text.GetUTF8String();
    int32 commas = 0, digits = 0, invalid = 0;
    for (char c : bytes) {
        if (c == ' ' || c == '-')
            continue;
        if (c == ',')
            ++commas;
        else if (c >= '0' && c <= '9')
            ++digits;
        else
            ++invalid;
    }
    // The first matching case wins: "abc" reports invalid characters rather than missing numbers,
    // while "-" or a lone space reports that there are no record numbers.
    if (bytes.empty())
        code = kRecordRangeEmpty;
    else if (invalid)
        code = kRecordRangeInvalidCharacters;
    else if (!digits)
        code = kRecordRangeNoRecordNumbers;

    const bool listForm = commas > 0 || (forceList && *forceList != 0);
    int64_t lowest = INT32_MAX, highest = 0;
    const std::string body = Trimmed(bytes);
    size_t pos = 0;
    // The <= lets a text ending in a comma take one more round with an empty item. After the last
    // item pos is size + 1, which ends the loop.
    while (!code && pos <= body.size()) {
        size_t comma = body.find(',', pos);
        if (comma == std::string::npos)
            comma = body.size();
        const std::string item = body.substr(pos, comma - pos);
        pos = comma + 1;
        // Doubled or trailing commas are tolerated: "1,,3" reads as "1,3".
        if (item.empty())
            continue;
        const std::string core = Trimmed(item);
        int32 start = 0, end = 0;
        const size_t dash = core.find('-');
        if (dash != std::string::npos) {
            // Rejects "-5", "5-" and "1-2-3": a dash needs something on both sides and may occur
            // once per piece.
            if (dash == 0 || dash + 1 == core.size() || core.find('-', dash + 1) != std::string::npos) {
                code = kRecordRangeIncompleteSequence;
                break;
            }
            if (!ToNumber(core.substr(0, dash), &start) || !ToNumber(core.substr(dash + 1), &end)) {
                code = kRecordRangeInvalidNumber;
                break;
            }
            // A piece such as "5-5" passes and means one record.
            if (end < start) {
                code = kRecordRangeOrder;
                break;
            }
        } else {
            if (!ToNumber(core, &start)) {
                code = kRecordRangeInvalidNumber;
                break;
            }
            end = start;
        }
        if (start <= 0 || end <= 0) {
            // Negative values cannot pass the character scan; 0 is the case.
            code = kRecordRangeRecordZero;
            break;
        }
        // Must come before the append, whose own answer is ignored: once this passes, start - 1
        // lies above the last entry. In plain form the list is empty and the check passes.
        code = CheckOrder(records, start);
        if (code)
            break;
        // A plain range is one piece and ends as first and last alone, so
        // its records are not listed (a range of millions stays cheap).
        if (listForm)
            AddRecordRun(&records, start - 1, end - 1);
        if (start < lowest)
            lowest = start;
        if (end > highest)
            highest = end;
    }

    if (code) {
        ShowRecordRangeError(code);
        return code;
    }
    // In list form first and last are positions in the list, not record numbers. "1-5,7,12-20"
    // lists 0 to 4, 6 and 11 to 19, so first is 1 and last is 5 + 1 + 9 = 15.
    if (listForm) {
        if (first)
            *first = 1;
        if (last)
            *last = records.Length();
    } else {
        records.clear();
        if (first)
            *first = int32(lowest);
        if (last)
            *last = int32(highest);
    }
    return 0;
}
