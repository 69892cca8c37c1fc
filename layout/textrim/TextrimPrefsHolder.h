// The host-side holders of the copy-fitting preferences record: the data of
// the set-prefs command and the persistent holder on the session workspace,
// which the host saves with the workspace. The plug-in's own work reads the
// in-memory record (TextrimModule.h), not these.
#pragma once

#include "layout/textrim/TextrimRecords.h"
#include "platform/sdk/IPMUnknown.h"

struct PlugInInfo;

class ITextrimPrefs : public IPMUnknown {
public:
    enum { kDefaultIID = 0xF4B00 };
    // Copies the record (null: the holder holds none); answers the valid flag.
    virtual int16 SetPrefs(const TextrimPrefsRecord* record) = 0;
    virtual void CopyPrefsFrom(const ITextrimPrefs* other) = 0;
    virtual int16 HasPrefs() const = 0;
    virtual const TextrimPrefsRecord* GetPrefs() const = 0;   // never null
};

// The command that stores a record into a holder: its data is an
// ITextrimPrefs of the command; its target the session workspace, or the
// first item of its item list when one is given.
constexpr ClassID kTextrimSetPrefsCmdBoss = 0xF4B07;

void AddTextrimPrefsHolders(PlugInInfo& info);
