// Document operations for plug-ins, on the application (IID_IDOCFILEHANDLER):
// new, open, save, save as, save a copy, revert, close. Each raises the
// document signals of its operation and answers kSuccess, or an error that
// it also sets as the global error code. There is no user interface: the UI
// flags are accepted and ignored, and nothing asks before closing a changed
// document.
#pragma once

#include "HostIDs.h"
#include "IDFile.h"
#include "IPMUnknown.h"
#include "UIDRef.h"

class IDocFileHandler : public IPMUnknown {
public:
    virtual ErrorCode NewDocument(UIDRef* doc) = 0;
    // A file that is open already answers its open document.
    virtual ErrorCode OpenDocument(const IDFile& file, UIDRef* doc) = 0;
    virtual bool16 CanSave(const UIDRef& doc) const = 0;   // it has a file
    virtual ErrorCode Save(const UIDRef& doc, uint32 uiFlags = 0) = 0;
    virtual ErrorCode SaveAs(const UIDRef& doc, const IDFile& file, uint32 uiFlags = 0) = 0;
    virtual ErrorCode SaveACopy(const UIDRef& doc, const IDFile& file, uint32 uiFlags = 0) = 0;
    virtual bool16 CanRevert(const UIDRef& doc) const = 0;   // it has a file
    virtual ErrorCode Revert(const UIDRef& doc, uint32 uiFlags = 0) = 0;
    virtual ErrorCode Close(const UIDRef& doc, uint32 uiFlags = 0) = 0;
};
