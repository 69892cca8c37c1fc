// Character tests, case-folding comparison and trimming of texts and text
// selections.
#include "engine/shell/TextTrimming.h"

#include "common/StringHelpers.h"
#include "engine/shell/AppPrefs.h"
#include "platform/sdk/PMString.h"
#include "platform/sdk/TextEncoding.h"

namespace {

// Settings byte: the currency sign of a price text is trimmed with its white
// space.
constexpr int32 kPrefsTrimCurrencySign = 20812;

bool IsPriceTrimmable(textchar c, bool whiteSpace, bool currency)
{
    if (c == 13 || c == 10 || c == 9 || c == 8)
        return true;
    if (whiteSpace && IsWhiteSpaceChar(c))
        return true;
    return currency && c == '$';
}

bool IsWhiteSpaceByte(uint8 b) { return IsWhiteSpaceChar(TextEncoding::MacRomanToUnicode(b)); }

}  // namespace

int16 PStrCompareCase(ConstStringPtr a, ConstStringPtr b, int16 caseSensitive)
{
    // As strcmp of the two texts (upper-cased unless case-sensitive), folded
    // on the fly: index lookups bisect with this, so it copies nothing.
    const uint32 lengthA = a ? a[0] : 0;
    const uint32 lengthB = b ? b[0] : 0;
    for (uint32 i = 0;; ++i) {
        int ca = i < lengthA ? a[1 + i] : 0;
        int cb = i < lengthB ? b[1 + i] : 0;
        if (!caseSensitive) {
            if (ca >= 'a' && ca <= 'z')
                ca -= 'a' - 'A';
            if (cb >= 'a' && cb <= 'z')
                cb -= 'a' - 'A';
        }
        if (ca != cb)
            return int16(ca - cb);
        if (ca == 0)
            return 0;
    }
}

bool IsWhiteSpaceChar(uint32 c)
{
    switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

bool IsDigitChar(uint32 c) { return c >= '0' && c <= '9'; }

int16 TrimPriceSelection(const PMString& text, uint32* start, uint32* length, int16 trimWhiteSpace)
{
    if (!start || !length || *length == 0)
        return 0;
    const bool currency = GetAppPrefs().GetByte(kPrefsTrimCurrencySign) != 0;
    const uint32 count = *length;
    uint32 leading = 0;
    while (leading < count && IsPriceTrimmable(text.GetChar(int32(leading)), trimWhiteSpace != 0, currency))
        ++leading;
    uint32 trailing = 0;
    if (leading < count) {
        while (trailing < count - leading - 1 &&
               IsPriceTrimmable(text.GetChar(int32(count - 1 - trailing)), trimWhiteSpace != 0, currency))
            ++trailing;
    }
    *start += leading;
    *length = count - leading - trailing;
    return 0;
}

void PStrTrimWhiteSpace(StringPtr s, int32* removed)
{
    *removed = 0;
    if (!s)
        return;
    const int32 length = s[0];
    int32 first = 1;
    while (first <= length && IsWhiteSpaceByte(s[first]))
        ++first;
    int32 last = length;
    while (last >= first && IsWhiteSpaceByte(s[last]))
        --last;
    const int32 kept = last >= first ? last - first + 1 : 0;
    *removed = length - kept;
    if (*removed == 0)
        return;
    if (kept > 0)
        CopyBytes(s + 1, s + first, uint32(kept));
    s[0] = uint8(kept);
}
