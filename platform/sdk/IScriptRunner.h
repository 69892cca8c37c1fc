// Running a script file on behalf of a plug-in: the script utilities
// (Utils<IScriptUtils>, IID 0x7715) find the runner for a file, the runner
// says whether it takes the file and runs it with a RunScriptParams.
//
// A run nests inside whatever is running (a script method that runs a file
// waits for it). What the script's last statement evaluates to, its
// completion value, is left as return data for the params' target (the
// application): undefined gives none, an array one value per element, any
// other value one value.
#pragma once

#include "HostIDs.h"
#include "IDFile.h"
#include "IPMUnknown.h"
#include "IScriptRequestData.h"

class IScript;
class IScriptRunner;

class RunScriptParams {
public:
    explicit RunScriptParams(IScriptRunner* runner);
    ~RunScriptParams();
    RunScriptParams(const RunScriptParams&) = delete;
    RunScriptParams& operator=(const RunScriptParams&) = delete;

    IScriptRunner* GetScriptRunner() const { return fRunner; }
    // Lent: both live as long as the params.
    IScriptRequestData* GetRequestData() const { return fRequest; }
    IScript* GetTarget() const { return fTarget; }
    // The runner's message when the run failed (empty otherwise).
    const PMString& GetErrorText() const { return fError; }
    void SetErrorText(const PMString& text) { fError = text; }

private:
    IScriptRunner* fRunner;
    IScriptRequestData* fRequest;
    IScript* fTarget;
    PMString fError;
};

class IScriptRunner : public IPMUnknown {
public:
    enum { kDefaultIID = IID_ISCRIPTRUNNER.v };
    // True when the runner takes the file (by its kind, not its content).
    virtual bool16 CanHandleFile(const IDFile& file) = 0;
    // kSuccess, or kFailure when the file cannot be read, does not compile
    // or throws (the message in params).
    virtual ErrorCode RunFile(const IDFile& file, RunScriptParams& params) = 0;
};

class IScriptUtils : public IPMUnknown {
public:
    enum { kDefaultIID = IID_ISCRIPTUTILS.v };
    // The runner that takes the file (AddRef'd), or null.
    virtual IScriptRunner* QueryScriptRunner(const IDFile& file) = 0;
};
