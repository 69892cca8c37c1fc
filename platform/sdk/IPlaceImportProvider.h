// Plug-in import providers for the host's Place: a class that provides the
// import service (kImportProviderService) and carries an
// IPlaceImportProvider. Before reading a file itself, the host's import
// command asks each such provider, in the service's order, whether it can
// import the file (by its Mac type or extension, then by its bytes); the
// first that answers kFullImport imports it, and the item it makes is what
// the place gun is loaded with.
#pragma once

#include "HostIDs.h"
#include "IDFile.h"
#include "IPMUnknown.h"
#include "PMString.h"
#include "UIDRef.h"

class IDataBase;
class IPMStream;

class IPlaceImportProvider : public IPMUnknown {
public:
    enum { kDefaultIID = IID_IPLACEIMPORTPROVIDER.v };
    enum ImportAbility : int32 { kCannotImport = 0, kMightBeAbleToImport = 1, kFullImport = 2 };

    virtual int32 CountFileTypes() const = 0;
    virtual uint32 GetFileType(int32 n) const = 0;
    virtual PMString GetFormatName() const = 0;
    virtual int32 CountExtensions() const = 0;
    virtual PMString GetExtension(int32 n) const = 0;
    virtual ImportAbility CanImportThisType(uint32 macType, const PMString& extension) const = 0;
    // Reads from the stream's position; the caller rewinds it afterwards.
    virtual ImportAbility CanImportThisStream(IPMStream* stream) const = 0;
    // Imports the file into the document, each change a command of the
    // caller's: *item is what was made. uiFlags as the import command got them.
    virtual ErrorCode ImportThis(IDataBase* db, const IDFile& file, uint32 uiFlags, UIDRef* item) = 0;
};
