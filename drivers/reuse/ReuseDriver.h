// The pieces a PPML or VPS driver's folder wires into its identity table.
#pragma once

#include <string>

#include "drivers/framework/DriverShell.h"
#include "drivers/reuse/JobFileData.h"
#include "platform/sdk/IPlugIn.h"

// The draw handler's class (ObjectDrawHandler.cpp).
void DefineObjectDrawHandler(PlugInInfo& info);

// The file step's end: *path becomes the job file delivered, null when none
// was written (ReuseJob.cpp).
void DeliverJobFile(Ptr* path, const std::string& delivered);

// A PPML or VPS driver's plug-in: the framework's driver classes, the object
// draw handler and the job-file texts.
class ReuseDriverPlugIn : public IPlugIn {
public:
    ReuseDriverPlugIn()
    {
        DefineDriverPlugIn(fInfo);
        DefineObjectDrawHandler(fInfo);
        AddJobFileStrings(fInfo);
    }
    const PlugInInfo& GetInfo() const override { return fInfo; }

private:
    PlugInInfo fInfo;
};
