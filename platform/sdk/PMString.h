// The host's string. Text is held as UTF-16; the platform 8-bit encoding is
// Mac Roman, and UTF-8 is the form for paths and data crossing to the engine.
// A string can be a translatable key: Translate() replaces it by the text
// registered for the key (StringTables), once; an unknown key stays itself.
// Encoding arguments of the byte-string calls are accepted and ignored: bytes
// are always in the platform encoding.
#pragma once

#include <string>

#include "K2Types.h"

class IPMStream;
class WideString;

class PMString {
public:
    PMString() = default;
    PMString(const PMString&) = default;
    PMString(PMString&&) noexcept = default;
    PMString& operator=(const PMString&) = default;
    PMString& operator=(PMString&&) noexcept = default;
    PMString(const char* platformText);   // Mac Roman bytes up to the zero byte; null gives empty
    PMString(const char* platformText, int32 len);
    explicit PMString(const WideString& w);
    static PMString FromUTF8(const std::string& utf8);
    static PMString FromUTF16(const std::u16string& utf16);

    // Platform (Mac Roman) bytes.
    void SetCString(const char* s, int32 encoding = -1);
    void SetPlatformString(const char* s, int32 len);
    void SetXString(const char* s, int32 len, int32 encoding = -1);   // same as SetPlatformString
    void SetPString(ConstStr255Param p, int32 encoding = -1);
    std::string GetPlatformString() const;
    const char* GrabCString() const;   // platform bytes, valid until the string changes
    // Copies at most min(255, capacity - 1) bytes; capacity below 1 writes nothing.
    void GetPString(StringPtr out, int32 capacity = 256, int32 encoding = -1) const;

    // UTF-8 and UTF-16.
    void SetFromUTF8(const char* s, int32 len = -1);   // len -1: up to the zero byte
    void SetUTF8String(const std::string& s);
    std::string GetUTF8String() const;
    void SetFromUTF16(const char16_t* s, int32 len = -1);
    void SetFromUTF16(const std::u16string& s);
    const std::u16string& GetUTF16() const { return fText; }

    int32 CharCount() const { return int32(fText.size()); }   // UTF-16 units
    int32 ByteLength() const;                                  // bytes of the UTF-8 form
    bool IsEmpty() const { return fText.empty(); }
    void Clear();

    void Append(const PMString& s);
    void Append(const char* platformText);
    void Append(textchar c);
    void AppendNumber(int32 n);
    void Insert(const PMString& s, int32 pos);   // pos is clamped to 0..CharCount()
    void Remove(int32 pos, int32 count);         // the part inside the string is removed
    int32 IndexOfString(const PMString& s, int32 from = 0) const;   // -1 when absent
    bool Contains(const PMString& s) const { return IndexOfString(s) >= 0; }
    PMString Substring(int32 pos, int32 count = -1) const;

    // Host number conversion: leading blanks, an optional sign, digits; the
    // value stops at the first non-digit. *err is 0 when digits were read and
    // only blanks follow them, else kFailure (also on int32 overflow, which
    // clamps).
    int32 GetAsNumber(int32* err = nullptr) const;
    void AsNumber(int32 n);   // the string becomes the decimal text of n
    // precision < 0: the shortest text that reads back to the same value;
    // otherwise at most `precision` fraction digits, trailing zeros dropped
    // unless showTrailingZeros. alwaysShowPoint keeps a "." on whole numbers.
    void AsNumber(PMReal value, int32 precision = -1, bool16 alwaysShowPoint = 0, bool16 showTrailingZeros = 0);

    void Translate();
    void SetTranslatable(bool16 t) { fTranslatable = t != 0; }
    bool16 IsTranslatable() const { return fTranslatable; }
    void SetTranslated() { fTranslated = true; }
    bool16 IsTranslated() const { return fTranslated; }

    void SetEncoding(int32 e) { fEncoding = e; }   // kept for callers; the text does not change
    int32 GetEncoding() const { return fEncoding; }

    // Negative, 0 or positive. Case-insensitive folds ASCII and Latin-1 letters.
    int32 Compare(bool caseSensitive, const PMString& other) const;
    bool IsEqual(const PMString& other, bool caseSensitive = true) const { return Compare(caseSensitive, other) == 0; }
    friend bool operator==(const PMString& a, const PMString& b) { return a.fText == b.fText; }
    friend bool operator!=(const PMString& a, const PMString& b) { return a.fText != b.fText; }
    friend bool operator<(const PMString& a, const PMString& b) { return a.fText < b.fText; }
    friend bool operator>(const PMString& a, const PMString& b) { return b.fText < a.fText; }
    friend bool operator<=(const PMString& a, const PMString& b) { return !(b.fText < a.fText); }
    friend bool operator>=(const PMString& a, const PMString& b) { return !(a.fText < b.fText); }

    textchar operator[](int32 i) const { return GetChar(i); }
    textchar GetChar(int32 i) const;   // 0 outside the string

    // Persistent form: int32 count of UTF-16 units, then each unit as int16.
    void ReadWrite(IPMStream* s);

private:
    void Changed() { fPlatformCache.clear(); fCacheValid = false; }

    std::u16string fText;
    bool fTranslatable = true;
    bool fTranslated = false;
    int32 fEncoding = -1;
    mutable std::string fPlatformCache;
    mutable bool fCacheValid = false;
};
