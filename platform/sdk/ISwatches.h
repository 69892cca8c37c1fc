// Swatches: the named colours of a document (ISwatchList on its workspace,
// swatch objects kSwatchBoss). A new document has "None", "Paper", "Black"
// and "Registration". Text names its fill colour by swatch (kTextAttrColorBoss).
#pragma once

#include "ICommand.h"
#include "IPMUnknown.h"
#include "PMString.h"

class ISwatch : public IPMUnknown {
public:
    enum Space : int32 { kNone = 0, kProcessCMYK = 1, kRGB = 2 };
    virtual PMString GetName() const = 0;
    virtual int32 GetSpace() const = 0;
    // Components from 0 to 1: c, m, y, k (CMYK) or r, g, b (RGB).
    virtual PMReal GetComponent(int32 index) const = 0;
    // The colour on screen and in output, each 0 to 1 (white for "None").
    virtual void GetRGB(PMReal* r, PMReal* g, PMReal* b) const = 0;
    virtual void Set(const PMString& name, int32 space, PMReal c0, PMReal c1, PMReal c2, PMReal c3) = 0;   // host side
};

class ISwatchList : public IPMUnknown {
public:
    virtual int32 GetSwatchCount() const = 0;
    virtual UID GetNthSwatchUID(int32 index) const = 0;
    virtual UID FindByName(const PMString& name) const = 0;   // case-sensitive; kInvalidUID when none
    virtual void AddSwatch(UID swatch) = 0;                   // host side
};

class ISwatchUtils : public IPMUnknown {   // Utils<ISwatchUtils>()
public:
    enum { kDefaultIID = IID_ISWATCHUTILS.v };
    virtual UID FindSwatch(IDataBase* db, const PMString& name) const = 0;
    // A command making a process CMYK swatch (components 0 to 1); it fails for
    // an empty name or one the document has. The new UID is the item list's
    // first entry after processing.
    virtual ICommand* QueryNewProcessCMYKSwatchCmd(IDataBase* db, const PMString& name, PMReal c, PMReal m, PMReal y,
                                                   PMReal k) const = 0;
};
