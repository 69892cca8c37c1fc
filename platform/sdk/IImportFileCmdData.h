// The host's import: kImportFileCmdBoss reads a file (PNG, JPEG, TIFF, EPS,
// PDF) into a new placed graphic in the document's database and loads it
// into the document's place gun; the command's item list then holds that
// item. A file the host cannot read (unknown kind, damaged, missing) fails
// the command with kImportFailedError and leaves the document as it was.
//
// A PDF is placed with the session's PDF-place preferences (IPDFPlacePrefs):
// page number, crop and transparent background. A page number beyond the
// file's pages places the last page.
//
// The command's IID_IBOOLDATA reports, after processing, whether the
// imported item is a frame of its own (never, for the kinds here); it is what
// the place-into-frame command takes as its last value.
#pragma once

#include "HostIDs.h"
#include "IPMUnknown.h"
#include "URI.h"

class IDataBase;

// The import failed: the file is not of a kind the host reads, or it is
// damaged or missing.
constexpr ErrorCode kImportFailedError = 0x7310;

class IImportFileCmdData : public IPMUnknown {
public:
    enum { kDefaultIID = IID_IIMPORTFILECMDDATA.v };
    // uiFlags: the host shows nothing either way. retainFormat and
    // convertQuotes are stored on the imported item (IImportSettings);
    // useClippingPath: a placed graphic starts with the clipping its file
    // brings (none of the kinds here brings one). The last value is reserved (0).
    virtual void Set(IDataBase* db, const URI& uri, uint32 uiFlags, bool16 retainFormat, bool16 convertQuotes,
                     bool16 useClippingPath, int32 reserved = 0) = 0;
    virtual IDataBase* GetDataBase() const = 0;
    virtual const URI& GetURI() const = 0;
    virtual uint32 GetUIFlags() const = 0;
    virtual bool16 GetRetainFormat() const = 0;
    virtual bool16 GetConvertQuotes() const = 0;
    virtual bool16 GetUseClippingPath() const = 0;
};

// A boolean (command data, IID_IBOOLDATA).
class IBoolData : public IPMUnknown {
public:
    enum { kDefaultIID = IID_IBOOLDATA.v };
    virtual bool16 Get() const = 0;
    virtual void Set(bool16 value) = 0;
};

// The import settings a placed graphic or a story was imported with
// (IID_IIMPORTSETTINGS on placed graphics and stories).
class IImportSettings : public IPMUnknown {
public:
    enum { kDefaultIID = IID_IIMPORTSETTINGS.v };
    virtual bool16 GetRetainFormat() const = 0;
    virtual bool16 GetConvertQuotes() const = 0;
    virtual void Set(bool16 retainFormat, bool16 convertQuotes) = 0;   // the host's, inside a command
};

// Data of kPlaceIntoFrameCmdBoss: puts an item from the place gun into a
// graphic frame as its content (on top of what the frame holds), at the
// frame's top-left corner at its own size; the gun no longer holds it. The
// command's item list then holds the placed item. Fails for a text frame, an
// item that is not in the gun, or a frame that is not in a spread.
class IPlaceIntoFrameCmdData : public IPMUnknown {
public:
    enum { kDefaultIID = IID_IPLACEINTOFRAMECMDDATA.v };
    // itemIsFrame: the item is a frame of its own; its content goes in
    // instead (the frame itself is dropped).
    virtual void Set(IDataBase* db, UID frame, UID item, bool16 itemIsFrame) = 0;
};
