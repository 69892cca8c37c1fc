// Error-string services: a plug-in gives the host the texts of its own error
// codes through a service provider (kErrorStringService) whose class also
// carries an IErrorStringService. The host asks every such service for a code
// it has no text for (the message of a failed script method, for one).
//
// CErrorStringService looks a code up in the plug-in's string table under
// the key "<plug-in ID as 0x...>kErrorTable<table>_<code>", so that a plug-in
// lists its error texts beside its other strings.
#pragma once

#include <string>

#include "CPMUnknown.h"
#include "HostIDs.h"
#include "PMString.h"

class IErrorStringService : public IPMUnknown {
public:
    virtual bool16 HasUserErrorString(ErrorCode code) = 0;
    // The translated text; empty when the service has none for the code.
    virtual PMString GetUserErrorString(ErrorCode code) = 0;
};

class CErrorStringService : public CPMUnknown<IErrorStringService> {
public:
    CErrorStringService(IPMUnknown* boss, PluginID plugIn, int32 table)
        : CPMUnknown<IErrorStringService>(boss), fPlugIn(plugIn), fTable(table)
    {
    }
    ~CErrorStringService() override = default;

    bool16 HasUserErrorString(ErrorCode code) override;
    PMString GetUserErrorString(ErrorCode code) override;

    // The string-table key of a code.
    std::string KeyFor(ErrorCode code) const;

private:
    PluginID fPlugIn;
    int32 fTable;
};

namespace hostsdk {
// The text that the first error-string service offering one gives for the
// code; false when none does.
bool FindUserErrorString(ErrorCode code, PMString* text);
}
