// A document layer (kDocumentLayerBoss): name and states. Setters note the
// change (PreDirty); call them inside a command.
#pragma once

#include "HostIDs.h"
#include "IPMUnknown.h"
#include "PMString.h"

class IDocumentLayer : public IPMUnknown {
public:
    virtual PMString GetName() const = 0;
    virtual void SetName(const PMString& name) = 0;
    virtual bool16 IsVisible() const = 0;
    virtual void SetVisible(bool16 visible) = 0;
    virtual bool16 IsLocked() const = 0;
    virtual void SetLocked(bool16 locked) = 0;
    // Whether its items print and export (true for a new layer).
    virtual bool16 IsPrintable() const = 0;
    virtual void SetPrintable(bool16 printable) = 0;
};
