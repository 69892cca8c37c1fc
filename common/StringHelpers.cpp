// Byte, Pascal-string and C-string helpers (see StringHelpers.h). The host
// string conversions are at the end of the file.
#include "common/StringHelpers.h"

#include <cstdio>
#include <cstring>

#include "platform/mac/MacMemory.h"
#include "platform/sdk/PMString.h"

namespace {

// The largest length one byte can hold; lengths capped by it can be cast to uint8 without loss.
constexpr uint8 kPStrMax = 255;
constexpr uint8 kNoBreakSpace = 202;   // no-break space of the 8-bit platform encoding

inline uint8 FoldLower(uint8 c)
{
    return (c >= 'A' && c <= 'Z') ? uint8(c + ('a' - 'A')) : c;
}

inline uint8 FoldUpper(uint8 c)
{
    return (c >= 'a' && c <= 'z') ? uint8(c - ('a' - 'A')) : c;
}

inline bool IsBlank(uint8 c)
{
    // Counts every control byte as blank, the zero byte included, not just space, tab and line
    // ends.
    return c <= 32 || c == kNoBreakSpace;
}

// Length of a C string, looking at no more than limit bytes.
inline uint32 BoundedLength(const char* s, uint32 limit)
{
    // The limit is tested before the byte is read, so a text with no terminator is fine as long as
    // limit bytes are readable. An answer equal to limit means "at least this long".
    uint32 n = 0;
    while (n < limit && s[n] != 0)
        ++n;
    return n;
}

// strcmp over two counted texts that also end at an embedded zero byte.
int16 CompareAsCStrings(const uint8* a, uint32 lengthA, const uint8* b, uint32 lengthB)
{
    // A position past a text's length reads as 0, so a null pointer with length 0 is never
    // dereferenced. "ab" against "abc" differs at i = 2 and answers 0 - 99 = -99.
    uint32 i = 0;
    for (;; ++i) {
        int ca = i < lengthA ? a[i] : 0;
        int cb = i < lengthB ? b[i] : 0;
        if (ca != cb)
            return int16(ca - cb);
        // Both sides are 0 here, at the end or at an embedded zero byte, so bytes after a shared
        // zero byte are not compared.
        if (ca == 0)
            return 0;
    }
}

}   // namespace

// ---- Bytes and blocks -------------------------------------------------------

void CopyBytes(void* destination, const void* source, uint32 count)
{
    // With a zero count neither pointer is used, so both may be null.
    if (count == 0)
        return;
    std::memmove(destination, source, count);
}

void MoveBytes(const void* source, void* destination, int32 count)
{
    // count is signed here; a negative one would become a huge size_t in the memmove below.
    if (count <= 0)
        return;
    // Callers promise no overlap; memmove costs nothing extra and stays safe
    // if one ever breaks that promise.
    std::memmove(destination, source, size_t(count));
}

void FillBytes(void* buffer, int32 value, uint32 count)
{
    if (count == 0)
        return;
    // Only the low byte is stored: 0x1234 fills with 0x34, and -1 fills with 0xFF.
    std::memset(buffer, value & 0xFF, count);
}

void ClearBytes(void* buffer, uint32 count)
{
    if (count == 0)
        return;
    std::memset(buffer, 0, count);
}

void CopyBytesToHandle(Handle handle, const void* source, uint32 count)
{
    if (count == 0 || handle == nullptr)
        return;
    // The block is locked so that it stays put while *handle is in use as a raw address. It must
    // already hold count bytes, since nothing here resizes it.
    HLock(handle);
    std::memmove(*handle, source, count);
    HUnlock(handle);
}

void CopyHandleBytes(Handle destination, Handle source, uint32 count)
{
    if (count == 0 || destination == nullptr || source == nullptr)
        return;
    // Both blocks are locked before either master pointer is read, and unlocked in reverse order.
    HLock(destination);
    HLock(source);
    std::memmove(*destination, *source, count);
    HUnlock(source);
    HUnlock(destination);
}

void PadPtrData(Ptr* block, int32* length, int16 newLength, char fill, bool padLeft)
{
    if (block == nullptr || length == nullptr)
        return;
    // A negative length counts as an empty block, which keeps padCount from exceeding newLength.
    int32 oldLength = *length < 0 ? 0 : *length;
    if (newLength <= 0 || newLength <= oldLength)
        return;
    // The new block is obtained before the old one is touched, so a failure leaves the caller's
    // block and length as they were.
    Ptr padded = NewPtrClear(newLength);
    if (padded == nullptr)
        return;
    // For "abc" padded to 5 bytes, padCount is 2: the old data lands at offset 2 when padLeft is
    // set, otherwise at offset 0 with the fill starting at offset 3.
    int32 padCount = newLength - oldLength;
    if (padLeft) {
        std::memset(padded, uint8(fill), size_t(padCount));
        // If *block is null although *length is positive, nothing is copied and those bytes keep
        // the zeros from NewPtrClear.
        if (oldLength > 0 && *block != nullptr)
            std::memcpy(padded + padCount, *block, size_t(oldLength));
    } else {
        if (oldLength > 0 && *block != nullptr)
            std::memcpy(padded, *block, size_t(oldLength));
        std::memset(padded + oldLength, uint8(fill), size_t(padCount));
    }
    // The old block is given up here, so other pointers into it become invalid; the caller now
    // owns the new block through *block.
    if (*block != nullptr)
        DisposePtr(*block);
    *block = padded;
    *length = newLength;
}

int32 GetAvailableMemory()
{
    // A fixed figure, not a query, so buffer sizes derived from it do not vary with the machine's
    // state.
    return 8192000;
}

// ---- Pascal strings ---------------------------------------------------------

int16 PStrCopy(StringPtr destination, ConstStringPtr source)
{
    if (destination == nullptr)
        return 0;
    if (source == nullptr) {
        destination[0] = 0;
        return 0;
    }
    uint8 n = source[0];
    // The extra byte is the length byte, which travels with the text.
    if (destination != source)
        std::memmove(destination, source, size_t(n) + 1);
    return n;
}

void PStrCopyMax(StringPtr destination, ConstStringPtr source, int32 bufferSize)
{
    if (destination == nullptr || bufferSize < 1)
        return;
    uint32 n = source == nullptr ? 0 : source[0];
    // bufferSize 32 leaves room for 31 text bytes; 1000 still gives 255, because the length byte
    // can say no more.
    uint32 room = bufferSize - 1 > kPStrMax ? kPStrMax : uint32(bufferSize - 1);
    if (n > room)
        n = room;
    if (n > 0)
        std::memmove(destination + 1, source + 1, n);
    destination[0] = uint8(n);
}

void PStrCopyUpper(StringPtr destination, ConstStringPtr source)
{
    if (destination == nullptr || source == nullptr)
        return;
    uint8 n = source[0];
    // The counter is wider than the length byte: at n = 255 a uint8 counter would wrap to 0 and
    // the loop would never end. Source and destination may be the same string.
    for (uint32 i = 1; i <= n; ++i)
        destination[i] = FoldUpper(source[i]);
    destination[0] = n;
}

void PStrCopyStripLineEnds(StringPtr destination, ConstStringPtr source)
{
    if (destination == nullptr || source == nullptr)
        return;
    uint8 n = source[0];
    uint32 out = 0;
    // Writing never overtakes reading, so destination may equal source.
    for (uint32 i = 1; i <= n; ++i) {
        uint8 c = source[i];
        if (c != 13 && c != 10)
            destination[++out] = c;
    }
    destination[0] = uint8(out);
}

void PStrAppend(StringPtr destination, ConstStringPtr source)
{
    if (destination == nullptr || source == nullptr)
        return;
    uint32 have = destination[0];
    uint32 add = source[0];
    // The sum is formed in 32 bits, so it cannot wrap. With 250 bytes present and 10 to add, add
    // becomes 5.
    if (have + add > kPStrMax)
        add = kPStrMax - have;
    // The length byte is written only after this move, so appending a string to itself still reads
    // the old text and doubles it, up to the limit.
    if (add > 0)
        std::memmove(destination + 1 + have, source + 1, add);
    destination[0] = uint8(have + add);
}

void PStrAppendCStr(StringPtr destination, const char* source)
{
    if (destination == nullptr || source == nullptr)
        return;
    uint32 have = destination[0];
    // Scanning stops at 255 bytes, as no more could ever fit, even into an empty destination.
    uint32 add = BoundedLength(source, kPStrMax);
    if (have + add > kPStrMax)
        add = kPStrMax - have;
    if (add > 0)
        std::memmove(destination + 1 + have, source, add);
    destination[0] = uint8(have + add);
}

int16 PStrCompare(ConstStringPtr a, ConstStringPtr b)
{
    return CompareAsCStrings(a ? a + 1 : nullptr, a ? a[0] : 0, b ? b + 1 : nullptr, b ? b[0] : 0);
}

int16 PStrEqualNoCase(ConstStringPtr a, ConstStringPtr b)
{
    // Null counts as empty, so two nulls are equal here, unlike in CStrEqualPStrNoCase. Differing
    // lengths settle the answer before any text is read.
    uint8 n = a ? a[0] : 0;
    if (n != (b ? b[0] : 0))
        return -1;
    for (uint32 i = 1; i <= n; ++i)
        if (FoldLower(a[i]) != FoldLower(b[i]))
            return -1;
    return 0;
}

int16 CStrComparePStr(const char* cString, ConstStringPtr pString)
{
    uint32 cLength = cString ? BoundedLength(cString, kPStrMax) : 0;
    return CompareAsCStrings(reinterpret_cast<const uint8*>(cString), cLength, pString ? pString + 1 : nullptr,
                             pString ? pString[0] : 0);
}

int16 CStrEqualPStrNoCase(const char* cString, ConstStringPtr pString)
{
    if (cString == nullptr || pString == nullptr)
        return -1;
    uint8 n = pString[0];
    // Looking one byte past the Pascal length is enough to tell a longer C string.
    if (BoundedLength(cString, uint32(n) + 1) != n)
        return -1;
    // The C text starts at index 0 and the Pascal text at index 1, after its length byte.
    for (uint32 i = 0; i < n; ++i)
        if (FoldLower(uint8(cString[i])) != FoldLower(pString[i + 1]))
            return -1;
    return 0;
}

int16 CompareText(bool caseSensitive, const void* a, int32 lengthA, const void* b, int32 lengthB)
{
    if (a == nullptr || b == nullptr)
        return 0;
    const uint8* pa = static_cast<const uint8*>(a);
    const uint8* pb = static_cast<const uint8*>(b);
    int32 common = lengthA < lengthB ? lengthA : lengthB;
    for (int32 i = 0; i < common; ++i) {
        // Bytes are compared unsigned, so values from 128 up sort after all ASCII characters.
        uint8 ca = pa[i];
        uint8 cb = pb[i];
        if (!caseSensitive) {
            ca = FoldLower(ca);
            cb = FoldLower(cb);
        }
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    // The common part is equal, so length decides: "ab" against "abc" answers -1.
    if (lengthA == lengthB)
        return 0;
    return lengthA < lengthB ? -1 : 1;
}

void PStrTrimBlanks(StringPtr s)
{
    if (s == nullptr)
        return;
    // The end is trimmed first. For two blanks, "ab" and one blank, end becomes 4, start becomes 3
    // and two bytes move to the front.
    uint32 end = s[0];
    while (end > 0 && IsBlank(s[end]))
        --end;
    uint32 start = 1;
    while (start <= end && IsBlank(s[start]))
        ++start;
    // start is at most end + 1, so this cannot go below zero. An all-blank text leaves end at 0
    // and start at 1, giving length 0.
    uint32 n = end + 1 - start;
    if (start > 1 && n > 0)
        std::memmove(s + 1, s + start, n);
    s[0] = uint8(n);
}

void PStrCutAtLineEnd(StringPtr s)
{
    if (s == nullptr)
        return;
    uint8 n = s[0];
    for (uint32 i = 1; i <= n; ++i) {
        if (s[i] == 13 || s[i] == 10) {
            // Only the length byte changes; the bytes after the cut stay in the buffer. A line end
            // in first position gives an empty string.
            s[0] = uint8(i - 1);
            return;
        }
    }
}

void PStrRemoveShortTags(StringPtr s)
{
    if (s == nullptr)
        return;
    constexpr uint32 kTag = 6;
    uint32 n = s[0];
    uint32 i = 1;   // 1-based position of a candidate "<"
    // The window of 6 bytes must lie wholly within the text. The four inner bytes are not
    // examined, so they may themselves be "<" or ">".
    while (i + kTag - 1 <= n) {
        if (s[i] == '<' && s[i + kTag - 1] == '>') {
            // Closes the gap by moving only the bytes behind the tag. In "<ab<1234>cd>" the tag at
            // 4 goes first, leaving "<abcd>"; i returns to 1 and that tag is removed too.
            std::memmove(s + i, s + i + kTag, n - (i + kTag - 1));
            n -= kTag;
            // Only windows reaching into the joint can hold a new tag.
            i = i > kTag - 1 ? i - (kTag - 1) : 1;
        } else {
            ++i;
        }
    }
    s[0] = uint8(n);
}

void CStrToPStr(StringPtr destination, const char* source)
{
    if (destination == nullptr || source == nullptr)
        return;
    // A longer text is cut to its first 255 bytes.
    uint32 n = BoundedLength(source, kPStrMax);
    std::memmove(destination + 1, source, n);
    destination[0] = uint8(n);
}

void CStrToPStrUnbounded(StringPtr destination, const char* source)
{
    // Same as CStrToPStr: an unchecked copy of a longer text would overrun
    // the 256-byte buffer.
    CStrToPStr(destination, source);
}

void PStrToCStr(char* destination, ConstStringPtr source)
{
    if (destination == nullptr || source == nullptr)
        return;
    // destination needs n + 1 bytes, at most 256. A zero byte inside the text is copied as it is,
    // so C functions would see the text end there.
    uint8 n = source[0];
    std::memmove(destination, source + 1, n);
    destination[n] = 0;
}

int16 PStrToNewCStr(ConstStringPtr source, Ptr* out, int16 status)
{
    // An earlier error passes straight through and *out is not written, so calls can be chained on
    // one status.
    if (status != 0)
        return status;
    if (out == nullptr)
        return status;
    // A null source gives a one-byte block that holds just the terminator.
    uint8 n = source ? source[0] : 0;
    Ptr p = NewPtr(Size(n) + 1);
    *out = p;
    // A failed allocation does not change the status, so the caller must test *out for null as
    // well. On success the caller owns the block.
    if (p == nullptr)
        return status;
    if (n > 0)
        std::memcpy(p, source + 1, n);
    p[n] = 0;
    return status;
}

int16 CopyPStrToNewCStr(ConstStringPtr source, Ptr* out, int16 status)
{
    return PStrToNewCStr(source, out, status);
}

void NumToPStr(int32 number, StringPtr destination)
{
    if (destination == nullptr)
        return;
    // The longest text, "-2147483648", is 11 characters plus the terminator. destination therefore
    // needs up to 12 bytes, length byte included.
    char text[16];
    int n = std::snprintf(text, sizeof text, "%d", int(number));
    std::memcpy(destination + 1, text, size_t(n));
    destination[0] = uint8(n);
}

int16 ParseSignedDecimal(const void* text, int32 length, int32* out)
{
    const uint8* p = static_cast<const uint8*>(text);
    // Null or negative-length input is treated as empty. Empty text, or a sign alone, runs no
    // digit loop and yields the value 0 with answer 0.
    if (p == nullptr || length < 0)
        length = 0;
    bool negative = false;
    if (length > 0 && (p[0] == '-' || p[0] == '+')) {
        negative = p[0] == '-';
        ++p;
        --length;
    }
    if (length > 32)
        return 32;
    // Digits are weighted from the right; past 9 places the sum wraps modulo
    // 2^32 (no caller passes such numbers).
    uint32 value = 0;
    uint32 weight = 1;
    for (int32 i = length - 1; i >= 0; --i) {
        uint8 c = p[i];
        // Scanning runs from the right, so the first bad byte met is the rightmost one: "-12x4"
        // answers 3, counted after the sign, and *out stays untouched.
        if (c < '0' || c > '9')
            return int16(i + 1);
        value += uint32(c - '0') * weight;
        weight *= 10;
    }
    // Negating as unsigned avoids signed overflow, so "-2147483648" comes out exactly.
    if (out != nullptr)
        *out = negative ? int32(0u - value) : int32(value);
    return 0;
}

// ---- C strings --------------------------------------------------------------

void CStrRemoveChar(char c, char* s)
{
    if (s == nullptr)
        return;
    // Compacts in place: out never gets ahead of in, so no byte is overwritten before it is read.
    char* out = s;
    for (char* in = s; *in != 0; ++in)
        if (*in != c)
            *out++ = *in;
    *out = 0;
}

void CStrReplaceChar(char c, char* s, char replacement)
{
    if (s == nullptr)
        return;
    for (; *s != 0; ++s)
        if (*s == c)
            *s = replacement;
}

// ---- Host strings -----------------------------------------------------------

void PStrToNum(ConstStringPtr source, int32* out)
{
    if (out == nullptr)
        return;
    // With a null source the string stays as constructed and is still converted, so *out is
    // written whenever out is not null.
    PMString s;
    if (source != nullptr)
        s.SetPString(source);
    *out = s.GetAsNumber();
}

void PMStringFromPStr(PMString& out, ConstStringPtr source, bool translatable)
{
    if (source != nullptr)
        out.SetPString(source);
    else
        out.Clear();
    // Set last, so that the caller's choice holds whatever the calls above do to the flag.
    out.SetTranslatable(translatable);
}

void PMStringToPStr(const PMString& source, StringPtr out, int32 maxLength)
{
    if (out == nullptr)
        return;
    std::string text = source.GetPlatformString();
    size_t n = text.size();
    // Zero and negative limits are sorted out before the cast to size_t, which would turn a
    // negative one into a huge value. out needs limit + 1 bytes, and the cut counts bytes of the
    // platform encoding.
    size_t limit = maxLength <= 0 ? 0 : (maxLength > kPStrMax ? kPStrMax : size_t(maxLength));
    if (n > limit)
        n = limit;
    std::memcpy(out + 1, text.data(), n);
    out[0] = uint8(n);
}

void GetTranslatedPStr(const char* key, StringPtr out)
{
    if (out == nullptr)
        return;
    // out must be a full 256-byte buffer, because up to 255 bytes of translated text are written.
    PMString s(key);
    s.Translate();
    PMStringToPStr(s, out, kPStrMax);
}

void PMStringReplaceAll(PMString& s, const PMString& search, const PMString& replacement)
{
    // An empty search would remove nothing while each pass inserted another replacement, so it is
    // turned away.
    int32 searchLength = search.CharCount();
    if (searchLength == 0)
        return;
    int32 step = replacement.CharCount();
    // Resuming behind the inserted text lets the replacement contain the search text: "a" to "aa"
    // in "ba" gives "baa" and then looks on from 3, instead of matching its own output forever.
    for (int32 at = s.IndexOfString(search, 0); at >= 0; at = s.IndexOfString(search, at + step)) {
        s.Remove(at, searchLength);
        s.Insert(replacement, at);
    }
}

namespace {

inline bool IsBreak(textchar c)
{
    return c == 9 || c == 10 || c == 13;
}

int32 TrimLeadingBreaks(PMString& s)
{
    // The run is measured first and taken out in one Remove; the count is in the string's own
    // characters.
    int32 n = 0;
    while (n < s.CharCount() && IsBreak(s.GetChar(n)))
        ++n;
    if (n > 0)
        s.Remove(0, n);
    return n;
}

int32 TrimTrailingBreaks(PMString& s)
{
    int32 end = s.CharCount();
    int32 start = end;
    while (start > 0 && IsBreak(s.GetChar(start - 1)))
        --start;
    if (start < end)
        s.Remove(start, end - start);
    return end - start;
}

}   // namespace

int32 PMStringTrimBreaks(PMString& s, int16 mode)
{
    switch (mode) {
    case 0:
        return TrimLeadingBreaks(s);
    case 1:
        return TrimTrailingBreaks(s);
    case 2: {
        // The trailing run goes first. If the string is nothing but breaks, this takes them all
        // and the leading pass adds 0, so none is counted twice.
        int32 trailing = TrimTrailingBreaks(s);
        return trailing + TrimLeadingBreaks(s);
    }
    case 3: {
        const std::u16string& text = s.GetUTF16();
        std::u16string kept;
        kept.reserve(text.size());
        for (char16_t c : text)
            if (c > 32)
                kept.push_back(c);
        // text may refer to the string's own storage, so the count is taken before s is changed.
        // It is in UTF-16 units, and a string with nothing to drop is not rewritten.
        int32 removed = int32(text.size() - kept.size());
        if (removed > 0) {
            s.Remove(0, s.CharCount());
            s.Insert(PMString::FromUTF16(kept), 0);
        }
        return removed;
    }
    default:
        return 0;
    }
}

void FormatNumberGrouped(PMString& out, int32 count, char separator)
{
    char digits[16];
    // The magnitude is formed in unsigned arithmetic, because -2147483648 has no positive int32
    // counterpart.
    int n = std::snprintf(digits, sizeof digits, "%u", unsigned(count < 0 ? 0u - uint32(count) : uint32(count)));
    // Separators at 3, 7 and 11 places from the end: each earlier one
    // lengthens the text by one.
    char text[32];
    int used = 0;
    if (count < 0)
        text[used++] = '-';
    for (int i = 0; i < n; ++i) {
        int left = n - i;   // digits from here to the end
        // For 1234567, left is 6 at i = 1 and 3 at i = 4, which gives "1,234,567" with a comma.
        // The i > 0 test prevents a leading separator when the digit count is a multiple of 3.
        if (i > 0 && left % 3 == 0)
            text[used++] = separator;
        text[used++] = digits[i];
    }
    out = PMString(text, used);
}

void ConvertPtrToUTF8(Ptr* block, int32* length)
{
    if (block == nullptr || length == nullptr || *block == nullptr)
        return;
    PMString s;
    s.SetPlatformString(*block, *length < 0 ? 0 : *length);
    std::string utf8 = s.GetUTF8String();
    // The UTF-8 text can be longer than the platform text, so it gets its own block, and the old
    // one is disposed of only once this one exists.
    Ptr converted = NewPtr(Size(utf8.size()));
    if (converted == nullptr)
        return;
    std::memcpy(converted, utf8.data(), utf8.size());
    DisposePtr(*block);
    *block = converted;
    *length = int32(utf8.size());
}

namespace {

constexpr char32_t kReplacement = 0xFFFD;

}   // namespace

char32_t DecodeUTF8(const uint8*& p, const uint8* end)
{
    // At least one byte is consumed whatever it is, so loops that call this until end always
    // advance.
    uint8 lead = *p++;
    if (lead < 0x80)
        return lead;
    int more;
    char32_t cp;
    char32_t minimum;
    // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII. Each
    // branch sets the number of continuation bytes, the lead's payload bits and the smallest value
    // that needs this length.
    if (lead >= 0xC2 && lead <= 0xDF) {
        more = 1, cp = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        more = 2, cp = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        more = 3, cp = lead & 0x07, minimum = 0x10000;
    } else {
        return kReplacement;   // stray continuation byte or invalid lead
    }
    for (int i = 0; i < more; ++i) {
        // The offending byte is not consumed, so decoding restarts on it: E2 82 41 gives one
        // U+FFFD and then "A".
        if (p == end || (*p & 0xC0) != 0x80)
            return kReplacement;   // the bytes consumed so far are the bad unit
        // Each continuation byte adds six bits: E2 82 AC grows from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (*p++ & 0x3F);
    }
    // Rejects what the lead byte alone cannot: overlong forms (E0 80 80), values past U+10FFFF (F4
    // 90 80 80) and surrogates (ED A0 80).
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return kReplacement;
    return cp;
}

void DecodeUTF8ToCodePoints(const uint8* first, const uint8* end, std::vector<uint32>& out)
{
    if (first == nullptr || end == nullptr)
        return;
    while (first < end)
        out.push_back(uint32(DecodeUTF8(first, end)));
}

namespace {

size_t FileNameControlLength(const uint8* p, const uint8* end)
{
    // Answers how many bytes at p form one character to be replaced, or 0 to keep the byte at p.
    // ASCII is settled here without decoding.
    if (*p < 0x20 || *p == 0x7F)
        return 1;
    if (*p < 0x80)
        return 0;
    const uint8* next = p;
    // A bad sequence decodes to U+FFFD, which is not among the controls below, so its first byte
    // is kept. U+202E, as E2 80 AE, answers 3.
    const char32_t c = DecodeUTF8(next, end);
    const bool control = (c >= 0x80 && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
                         (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
    return control ? size_t(next - p) : 0;
}

}  // namespace

std::string ReplaceFileNameControls(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    const uint8* p = reinterpret_cast<const uint8*>(text.data());
    const uint8* end = p + text.size();
    while (p < end) {
        if (const size_t n = FileNameControlLength(p, end)) {
            out += '_';
            p += n;
        } else {
            // Only one byte is copied, even from a longer valid character. Its continuation bytes
            // come round on their own, decode as stray bytes and are kept too, so the character
            // arrives intact.
            out += char(*p++);
        }
    }
    return out;
}

bool ConvertPtrFromUTF8(Ptr* block, int32* length)
{
    if (block == nullptr || length == nullptr || *block == nullptr)
        return true;
    const uint8* p = reinterpret_cast<const uint8*>(*block);
    const uint8* end = p + (*length < 0 ? 0 : *length);
    std::u16string kept;
    // Every decoded character uses at least one byte, so the byte count is enough room.
    kept.reserve(size_t(end - p));
    bool whole = true;
    while (p < end) {
        char32_t cp = DecodeUTF8(p, end);
        if (cp <= 0xFF)
            kept.push_back(char16_t(cp));
        else
            whole = false;
    }
    // Each kept character becomes its platform byte (the host's '?' for the
    // few Latin-1 characters the platform encoding lacks).
    std::string bytes = PMString::FromUTF16(kept).GetPlatformString();
    Ptr converted = NewPtr(Size(bytes.size()));
    if (converted == nullptr)
        return whole;
    std::memcpy(converted, bytes.data(), bytes.size());
    DisposePtr(*block);
    *block = converted;
    *length = int32(bytes.size());
    return whole;
}

namespace {

// Replaces the first occurrence of `marker` by `value`; false when absent.
bool ReplaceFirstMarker(PMString& text, const PMString& marker, const PMString& value)
{
    const int32 at = text.IndexOfString(marker);
    if (at < 0)
        return false;
    text.Remove(at, marker.CharCount());
    text.Insert(value, at);
    return true;
}

}  // namespace

void ReplaceParams(PMString& text, const PMString* a0, const PMString* a1, const PMString* a2,
                   const PMString* a3)
{
    // Built on the first call and shared by later ones; the order of the markers decides which is
    // filled first.
    static const PMString kMarkers[4] = {PMString("^0"), PMString("^1"), PMString("^2"), PMString("^3")};
    const PMString* args[4] = {a0, a1, a2, a3};
    for (const PMString* arg : args) {
        if (!arg)
            continue;
        for (const PMString& marker : kMarkers) {
            // The break limits each argument to one marker. "^0 of ^1" with "3" and "7" becomes "3
            // of ^1", then "3 of 7"; the second argument finds no "^0" left and moves on to "^1".
            if (ReplaceFirstMarker(text, marker, *arg))
                break;
        }
    }
}
