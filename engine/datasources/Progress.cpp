// Progress reports and the comma-list splitter (see Progress.h).
#include "engine/datasources/Progress.h"

#include <cstring>

#include "common/StringHelpers.h"
#include "engine/shell/Alerts.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/PMString.h"

namespace {

// The last line written to the log, so that repeated reports of the same
// title and percentage leave one line.
Str255 gLoggedTitle = {0};
int32 gLoggedPercent = kProgressClose;

// A negative percent only clears the remembered line, so the next report is logged even if it
// repeats the last one. Otherwise a new line is built as title, space, number and percent sign:
// "Sort" at 150 gives "Sort 100 %".
void LogProgress(ConstStr255Param title, int32 percent)
{
    if (percent < 0) {
        gLoggedPercent = kProgressClose;
        gLoggedTitle[0] = 0;
        return;
    }
    const uint8 empty = 0;
    if (!title)
        title = &empty;
    if (percent == gLoggedPercent && title[0] == gLoggedTitle[0] && std::memcmp(title + 1, gLoggedTitle + 1, title[0]) == 0)
        return;
    gLoggedPercent = percent;
    PStrCopy(gLoggedTitle, title);

    // The longest line is 255 title bytes, a space, three digits and " %", 261 in all, so it fits.
    char line[256 + 16];
    int32 n = 0;
    std::memcpy(line, title + 1, title[0]);
    n = title[0];
    if (n > 0)
        line[n++] = ' ';
    Str255 number;
    NumToPStr(percent > 100 ? 100 : percent, number);
    std::memcpy(line + n, number + 1, number[0]);
    n += number[0];
    std::memcpy(line + n, " %", 2);
    n += 2;
    AppendToLogFile(line, n);
}

// Unicode white space among the character codes 0 to 255.
bool IsWhiteSpace(uint8 c) { return (c >= 9 && c <= 13) || c == 32 || c == 0x85 || c == 0xA0; }

// Trims the item in place; answers its new length.
int32 TrimItem(uint8* item, int32 length)
{
    int32 start = 0;
    while (start < length && IsWhiteSpace(item[start]))
        ++start;
    // The test against start makes an item of white space only end with length 0.
    int32 end = length;
    while (end > start && IsWhiteSpace(item[end - 1]))
        --end;
    if (start > 0)
        std::memmove(item, item + start, size_t(end - start));
    return end - start;
}

// Packs where splitting stopped: end in the high half, the low 16 bits of start in the low half.
// End 300 and start 40 give 19660840. Capping end at 0x7FFF keeps the result positive, apart from
// the -1 of a memory failure.
int32 StoppedAt(int32 end, int32 start)
{
    if (end > 0x7FFF)
        end = 0x7FFF;
    return (end << 16) | (start & 0xFFFF);
}

}   // namespace

// Hands status back unchanged, whether or not anything is logged.
int16 UpdateProgress(ConstStr255Param title, int32 percent, bool show, int32, int16 status, int32)
{
    if (show && IsModuleDrivenRun() && GetLogFilePath())
        LogProgress(title, percent);
    else if (percent < 0)
        LogProgress(nullptr, kProgressClose);
    return status;
}

int16 UpdateProgressByKey(const char* key, int32 percent, bool show, int32 unused1, int16 status, int32 unused2)
{
    Str255 title;
    title[0] = 0;
    if (key)
        GetTranslatedPStr(key, title);
    return UpdateProgress(title, percent, show, unused1, status, unused2);
}

// Packs the trimmed, non-empty items as consecutive Pascal strings: " a, ,bc" becomes 1 'a' 2 'b'
// 'c', five bytes. Answers 0 when done, -1 on a null handle or memory failure, or the StoppedAt
// position of an overlong item, in which case the handle is left untouched.
int32 SplitCommaList(const PMString& list, Handle handle)
{
    if (!handle)
        return -1;
    const int32 count = list.CharCount();
    // Every item costs at most its characters plus one length byte, and every
    // item but the last ends in a comma, so twice the length is always room.
    Ptr work = NewPtr(count > 0 ? 2 * count : 1);
    if (!work)
        return -1;
    auto* out = reinterpret_cast<uint8*>(work);
    int32 packed = 0;
    uint8 item[kCommaListRawMax + 1];
    int32 itemLength = 0;
    int32 itemStart = 0;
    int32 result = 0;

    // The extra step at i == count acts as a closing comma, so the last item is packed too.
    for (int32 i = 0; i <= count; ++i) {
        const bool atEnd = i == count;
        const textchar c = atEnd ? 0 : list.GetChar(i);
        if (!atEnd && c != ',') {
            item[itemLength++] = uint8(c & 0xFF);
            // Tested before trimming, so surrounding white space counts towards this limit, which
            // also keeps writes inside item.
            if (itemLength >= kCommaListRawMax) {
                result = StoppedAt(itemStart + kCommaListRawMax, itemStart);
                break;
            }
            continue;
        }
        const int32 trimmed = TrimItem(item, itemLength);
        if (trimmed > kCommaListItemMax) {
            result = StoppedAt(i, itemStart);
            break;
        }
        if (trimmed > 0) {
            out[packed] = uint8(trimmed);
            std::memcpy(out + packed + 1, item, size_t(trimmed));
            packed += trimmed + 1;
        }
        itemLength = 0;
        itemStart = i + 1;
    }

    if (result == 0) {
        // A list without items empties the handle and still answers 0.
        SetHandleSize(handle, packed);
        if (MemError() != 0 || GetHandleSize(handle) != packed)
            result = -1;
        else if (packed > 0)
            CopyBytesToHandle(handle, work, uint32(packed));
    }
    DisposePtr(work);
    return result;
}
