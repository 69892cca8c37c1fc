// The host string (see PMString.h). The platform form is computed on demand and
// cached for GrabCString; every change drops the cache.
#include "PMString.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>
#include <optional>
#include <unordered_map>

#include "IPMStream.h"
#include "StringTables.h"
#include "TextEncoding.h"
#include "WideString.h"

using namespace TextEncoding;

namespace {
// Keeps the text as UTF-16 in fText and converts bytes at the edges, on the way in by the setters
// and on the way out by the getters. Setters that replace the whole text clear fTranslated, so the
// new text can be looked up as a key, while appending, inserting and removing leave that flag
// alone. Every change to fText in an existing string must be followed by Changed(), or GrabCString
// would go on returning the old bytes. Positions and counts are in UTF-16 units, not bytes or
// whole characters.
size_t CLength(const char* s, int32 len) { return !s ? 0 : len < 0 ? std::strlen(s) : size_t(len); }

// In both ranges the small letter lies 32 above the capital: 0xC9 becomes 0xE9. 0xD7 is the
// multiplication sign, and folding it would make it equal to the division sign at 0xF7.
char16_t Fold(char16_t c)
{
    if (c >= 'A' && c <= 'Z')
        return char16_t(c + 32);
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)   // Latin-1 capitals
        return char16_t(c + 32);
    return c;
}

bool IsBlank(char16_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
}  // namespace

PMString::PMString(const char* platformText) : fText(MacRomanToUTF16(platformText, CLength(platformText, -1))) {}

PMString::PMString(const char* platformText, int32 len) : fText(MacRomanToUTF16(platformText, CLength(platformText, len))) {}

PMString::PMString(const WideString& w) : fText(w.GetUTF16()) {}

PMString PMString::FromUTF8(const std::string& utf8)
{
    PMString s;
    s.fText = UTF8ToUTF16(utf8);
    return s;
}

PMString PMString::FromUTF16(const std::u16string& utf16)
{
    PMString s;
    s.fText = utf16;
    return s;
}

void PMString::SetCString(const char* s, int32) { SetPlatformString(s, -1); }

void PMString::SetPlatformString(const char* s, int32 len)
{
    fText = MacRomanToUTF16(s, CLength(s, len));
    fTranslated = false;
    Changed();
}

// A negative length becomes 0 and empties the string, where SetPlatformString would measure up to
// the zero byte.
void PMString::SetXString(const char* s, int32 len, int32) { SetPlatformString(s, len < 0 ? 0 : len); }

// The first byte holds the length, at most 255, and the text starts right after it, so no zero
// byte is needed.
void PMString::SetPString(ConstStr255Param p, int32)
{
    if (!p)
        SetPlatformString("", 0);
    else
        SetPlatformString(reinterpret_cast<const char*>(p + 1), p[0]);
}

std::string PMString::GetPlatformString() const { return UTF16ToMacRoman(fText.data(), fText.size()); }

// The pointer leads into fPlatformCache, which is refilled only on the first call after a change.
const char* PMString::GrabCString() const
{
    if (!fCacheValid) {
        fPlatformCache = GetPlatformString();
        fCacheValid = true;
    }
    return fPlatformCache.c_str();
}

// Capacity includes the length byte: 10 leaves room for 9 bytes of text. No zero byte is written
// after them.
void PMString::GetPString(StringPtr out, int32 capacity, int32) const
{
    if (!out || capacity < 1)
        return;
    std::string b = GetPlatformString();
    size_t n = std::min<size_t>({b.size(), 255, size_t(capacity - 1)});
    out[0] = static_cast<unsigned char>(n);
    std::memcpy(out + 1, b.data(), n);
}

void PMString::SetFromUTF8(const char* s, int32 len)
{
    fText = UTF8ToUTF16(s, CLength(s, len));
    fTranslated = false;
    Changed();
}

void PMString::SetUTF8String(const std::string& s) { SetFromUTF8(s.data(), int32(s.size())); }

std::string PMString::GetUTF8String() const { return UTF16ToUTF8(fText); }

void PMString::SetFromUTF16(const char16_t* s, int32 len)
{
    if (!s)
        fText.clear();
    else if (len < 0)
        fText.assign(s);
    else
        fText.assign(s, size_t(len));
    fTranslated = false;
    Changed();
}

void PMString::SetFromUTF16(const std::u16string& s)
{
    fText = s;
    fTranslated = false;
    Changed();
}

int32 PMString::ByteLength() const { return int32(UTF8Length(fText.data(), fText.size())); }

void PMString::Clear()
{
    fText.clear();
    fTranslated = false;
    Changed();
}

void PMString::Append(const PMString& s)
{
    fText += s.fText;
    Changed();
}

void PMString::Append(const char* platformText)
{
    fText += MacRomanToUTF16(platformText, CLength(platformText, -1));
    Changed();
}

void PMString::Append(textchar c)
{
    fText.push_back(c);
    Changed();
}

void PMString::AppendNumber(int32 n)
{
    PMString t;
    t.AsNumber(n);
    Append(t);
}

void PMString::Insert(const PMString& s, int32 pos)
{
    pos = std::clamp(pos, 0, CharCount());
    fText.insert(size_t(pos), s.fText);
    Changed();
}

// The end is computed in 64 bits, so a huge count cannot overflow when added to pos. A negative
// pos uses up part of the count: pos -2 with count 5 removes units 0 to 2.
void PMString::Remove(int32 pos, int32 count)
{
    int64 begin = std::max<int64>(pos, 0);
    int64 end = std::min<int64>(int64(pos) + std::max(count, 0), CharCount());
    if (begin >= end)
        return;
    fText.erase(size_t(begin), size_t(end - begin));
    Changed();
}

int32 PMString::IndexOfString(const PMString& s, int32 from) const
{
    if (from < 0)
        from = 0;
    if (from > CharCount())
        return -1;
    size_t at = fText.find(s.fText, size_t(from));
    return at == std::u16string::npos ? -1 : int32(at);
}

// Unlike in Remove, a negative pos moves to 0 without shortening the count: pos -2 with count 5
// gives units 0 to 4. The result starts with default flags, so it counts as untranslated.
PMString PMString::Substring(int32 pos, int32 count) const
{
    PMString out;
    if (pos < 0)
        pos = 0;
    if (pos >= CharCount())
        return out;
    out.fText = fText.substr(size_t(pos), count < 0 ? std::u16string::npos : size_t(count));
    return out;
}

// Text such as "12ab" returns 12 with kFailure, and text without digits returns 0 with kFailure.
int32 PMString::GetAsNumber(int32* err) const
{
    size_t i = 0, n = fText.size();
    while (i < n && IsBlank(fText[i]))
        ++i;
    bool negative = false;
    if (i < n && (fText[i] == '-' || fText[i] == '+'))
        negative = fText[i++] == '-';
    int64 value = 0;
    bool digits = false, overflow = false;
    for (; i < n && fText[i] >= '0' && fText[i] <= '9'; ++i) {
        digits = true;
        if (!overflow) {
            value = value * 10 + (fText[i] - '0');
            // The limit is one above INT32_MAX because the sign is applied later and "-2147483648"
            // must pass. After an overflow the loop still consumes digits, so value stops growing
            // but i moves on.
            if (value > int64(INT32_MAX) + 1)
                overflow = true;
        }
    }
    while (i < n && IsBlank(fText[i]))
        ++i;
    if (negative)
        value = -value;
    // Catches the positive 2147483648, which the loop let through, and clamps it to 2147483647.
    if (overflow || value > INT32_MAX || value < INT32_MIN) {
        overflow = true;
        value = negative ? INT32_MIN : INT32_MAX;
    }
    if (err)
        *err = (digits && !overflow && i == n) ? kSuccess : kFailure;
    return int32(value);
}

void PMString::AsNumber(int32 n)
{
    char buf[16];
    // to_chars writes no zero byte, so the length comes from r.ptr. The longest result,
    // "-2147483648", takes 11 of the 16 bytes.
    auto r = std::to_chars(buf, buf + sizeof buf, n);
    SetPlatformString(buf, int32(r.ptr - buf));
}

void PMString::AsNumber(PMReal value, int32 precision, bool16 alwaysShowPoint, bool16 showTrailingZeros)
{
    if (value == 0)
        value = 0;   // no "-0"
    char buf[400];
    // The cap of 40 fraction digits bounds the output: even the 309 whole digits of the largest
    // double, with sign and point, then fit in buf.
    std::to_chars_result r = precision < 0
        ? std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed)
        : std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, std::min(precision, 40));
    std::string t(buf, r.ec == std::errc() ? r.ptr : buf);
    size_t point = t.find('.');
    // Zeros are stripped only after a point, so "100" keeps its own. With precision 2, 2.5 goes
    // from "2.50" to "2.5", and 3 from "3.00" to "3", which alwaysShowPoint then turns into "3.".
    if (point != std::string::npos && !showTrailingZeros) {
        while (t.back() == '0')
            t.pop_back();
        if (t.back() == '.')
            t.pop_back();
    }
    if (alwaysShowPoint && t.find('.') == std::string::npos)
        t.push_back('.');
    SetPlatformString(t.data(), int32(t.size()));
}

void PMString::Translate()
{
    if (!fTranslatable || fTranslated)
        return;
    // The engine translates the same few keys for every link of every record:
    // each key's text is kept (none when the key is unknown) while the table
    // stays as it is.
    static std::unordered_map<std::u16string, std::optional<std::u16string>> texts;
    static unsigned long long version = ~0ull;
    // Cached texts hold for one table version only, so a new version drops them all, including the
    // keys remembered as unknown.
    if (version != StringTables::Version()) {
        texts.clear();
        version = StringTables::Version();
    }
    auto it = texts.find(fText);
    if (it == texts.end()) {
        std::optional<std::u16string> text;
        // The lookup takes the key as platform bytes, while the cache is keyed by the UTF-16 text.
        // The text found is read as UTF-8.
        if (const char* found = StringTables::Lookup(GetPlatformString().c_str())) {
            PMString t;
            t.SetFromUTF8(found);
            text = t.fText;
        }
        // Bounds the cache when many different strings pass through. Clearing must come before
        // emplace, since it would invalidate the iterator used below.
        if (texts.size() >= 4096)
            texts.clear();
        it = texts.emplace(fText, std::move(text)).first;
    }
    if (it->second) {
        fText = *it->second;
        Changed();
    }
    // Set for unknown keys too, so they are not looked up again until a setter replaces the text.
    fTranslated = true;
}

// Compares unit by unit, not by language rules. When one string is the start of the other, the
// shorter sorts first: "ab" against "ABC" without case gives -1.
int32 PMString::Compare(bool caseSensitive, const PMString& other) const
{
    if (caseSensitive)
        return fText.compare(other.fText) < 0 ? -1 : fText == other.fText ? 0 : 1;
    size_t n = std::min(fText.size(), other.fText.size());
    for (size_t i = 0; i < n; ++i) {
        char16_t a = Fold(fText[i]), b = Fold(other.fText[i]);
        if (a != b)
            return a < b ? -1 : 1;
    }
    return fText.size() < other.fText.size() ? -1 : fText.size() > other.fText.size() ? 1 : 0;
}

textchar PMString::GetChar(int32 i) const { return i >= 0 && i < CharCount() ? fText[size_t(i)] : textchar(0); }

void PMString::ReadWrite(IPMStream* s)
{
    if (!s)
        return;
    int32 count = CharCount();
    // When reading, this replaces count with the stored one; a negative count then reads as an
    // empty string.
    s->XferInt32(count);
    if (s->IsReading()) {
        // In pieces, so that a count the stream cannot hold costs no more
        // than what is really there; that much is kept.
        std::u16string t;
        constexpr size_t kPiece = 1024;
        for (size_t left = count > 0 ? size_t(count) : 0; left > 0;) {
            const size_t piece = std::min(left, kPiece);
            const size_t at = t.size();
            t.resize(at + piece);
            // A short read ends the loop: with a count of 3000 but only 1500 units present, the
            // pieces give 1024 and 476, and t is cut to 1500.
            const size_t whole = s->ReadUnits16(t.data() + at, piece);
            if (whole < piece) {
                t.resize(at + whole);
                break;
            }
            left -= piece;
        }
        SetFromUTF16(t);
    } else {
        s->WriteUnits16(fText.data(), fText.size());
    }
}
