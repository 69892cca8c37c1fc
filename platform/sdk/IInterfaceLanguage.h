// The language of the host's interface: the session workspace names it by
// a locale value (IInterfaceLanguage), and the session turns such a value
// into the language's name (ILanguageNames).
#pragma once

#include "HostIDs.h"
#include "IPMUnknown.h"
#include "PMString.h"

class IInterfaceLanguage : public IPMUnknown {
public:
    // The interface's locale value (MLocaleSetting's form).
    virtual int32 GetInterfaceLocale() const = 0;
};

class ILanguageNames : public IPMUnknown {
public:
    // The English name of the locale's language ("English", "German" ...);
    // empty for a value the host does not know.
    virtual PMString GetLanguageName(int32 locale) const = 0;
};
