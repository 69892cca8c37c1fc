// The host's PDF export styles, kept with the session's preferences (the
// session workspace): the named styles, each with settings of its own
// (IID_IPDFEXPORTSTYLELIST), and the name of the current style
// (IID_IPDFEXPORTSTYLENAME). The workspace's own settings (IID_IPDFEXPORTPREFS)
// are what an export starts from; a style is copied into them to use it.
//
// The current style's name ends with the host's translated "(modified)" once
// the settings were changed after the style was chosen, and is the host's
// translated "GenStlEdtCustomName" when they follow no style at all.
#pragma once

#include "HostIDs.h"
#include "IPMUnknown.h"
#include "PMString.h"

class IPDFExportPrefs;

class IPDFExportStyleList : public IPMUnknown {
public:
    enum { kDefaultIID = IID_IPDFEXPORTSTYLELIST.v };
    virtual int32 GetStyleCount() const = 0;
    virtual PMString GetNthStyleName(int32 n) const = 0;   // empty outside the list
    // The index of the style of that name (compared exactly), or -1.
    virtual int32 FindStyle(const PMString& name) const = 0;
    // A copy of style n's settings on an object of kPDFExportStyleBoss
    // (AddRef'd), or null outside the list.
    virtual IPDFExportPrefs* QueryNthStyleSettings(int32 n) const = 0;
    // Adds a style at the end, or gives the style of that name these
    // settings; its index.
    virtual int32 AddStyle(const PMString& name, const IPDFExportPrefs* settings) = 0;
};

class IPDFExportStyleName : public IPMUnknown {
public:
    enum { kDefaultIID = IID_IPDFEXPORTSTYLENAME.v };
    virtual PMString GetName() const = 0;
    virtual void SetName(const PMString& name) = 0;
};
