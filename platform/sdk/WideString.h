// A plain UTF-16 string, used by interfaces that take wide text. It carries no
// translation state; convert to PMString for that.
#pragma once

#include <string>

#include "PMString.h"

class WideString {
public:
    WideString() = default;
    explicit WideString(const PMString& s) : fText(s.GetUTF16()) {}
    explicit WideString(const std::u16string& s) : fText(s) {}
    explicit WideString(const char16_t* s) : fText(s ? s : u"") {}

    // Platform (Mac Roman) bytes; len -1 reads up to the zero byte. The script
    // argument is accepted for callers and ignored.
    void SetCString(const char* s, int32 len = -1, int32 script = 0);
    void SetUTF8String(const std::string& s);
    std::string GetUTF8String() const;
    PMString GetPMString() const { return PMString::FromUTF16(fText); }

    const std::u16string& GetUTF16() const { return fText; }
    int32 Length() const { return int32(fText.size()); }
    int32 CharCount() const { return Length(); }
    bool IsEmpty() const { return fText.empty(); }
    void Clear() { fText.clear(); }
    void Append(textchar c) { fText.push_back(c); }
    void Append(const WideString& w) { fText += w.fText; }
    textchar operator[](int32 i) const { return i >= 0 && i < Length() ? fText[size_t(i)] : textchar(0); }

    friend bool operator==(const WideString& a, const WideString& b) { return a.fText == b.fText; }
    friend bool operator!=(const WideString& a, const WideString& b) { return a.fText != b.fText; }
    friend bool operator<(const WideString& a, const WideString& b) { return a.fText < b.fText; }

private:
    std::u16string fText;
};
