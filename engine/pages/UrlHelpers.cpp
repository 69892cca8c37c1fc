// URL asset names and "get:" resolution (see UrlHelpers.h).
#include "engine/pages/UrlHelpers.h"

#include <string>

#include "engine/requests/RequestWrappers.h"

namespace {

// True when the text begins with the ASCII prefix, ignoring ASCII case.
bool BeginsWithNoCase(const PMString& text, const char* prefix)
{
    // Only the text's character is folded to lower case, so a prefix passed in has to be lower
    // case already or it never matches.
    int32 i = 0;
    for (; prefix[i] != 0; ++i) {
        textchar c = text.GetChar(i);
        if (c >= 'A' && c <= 'Z')
            c = textchar(c - 'A' + 'a');
        if (c != textchar(prefix[i]))
            return false;
    }
    return true;
}

constexpr int32 kGetPrefixLength = 4;   // "get:"

}   // namespace

bool IsHttpURL(const PMString& text)
{
    return BeginsWithNoCase(text, "http:") || BeginsWithNoCase(text, "https:");
}

bool IsGetHttpURL(PMString& text, bool strip)
{
    if (!BeginsWithNoCase(text, "get:http:") && !BeginsWithNoCase(text, "get:https:"))
        return false;
    if (strip)
        text.Remove(0, kGetPrefixLength);
    return true;
}

bool IsURLAsset(const PMString& text, bool force)
{
    // IsGetHttpURL takes a reference it may change, so it gets a copy of the const text.
    PMString copy = text;
    return IsHttpURL(text) || IsGetHttpURL(copy, false);
}

int16 ResolveURL(const PMString& url, PMString& out)
{
    std::string text;
    int32 code = 0;
    const int16 result = RequestURLText(url.GetUTF8String(), &text, &code);
    if (result != 0)
        return result;
    // An empty or shorter answer compares unequal and gives -1; starting at position 0 is valid
    // even for an empty string.
    if (text.compare(0, 4, "http") != 0)
        return -1;
    out = PMString::FromUTF8(text);
    return 0;
}
