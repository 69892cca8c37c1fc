// The main plug-in's two module interfaces on the host's session: 'WzkL'
// (Tarifex mode requests) and 'WzkM' (Corvane mode requests, the driver
// protocol, the rules and optimiser requests). Both lead to the same request
// dispatcher; the request code, not the interface, selects what is done.
#pragma once

#include "common/ModuleBus.h"

struct PlugInInfo;

class IVXCVTarifexModule : public IModuleInterface {};
class IVXCVCorvaneModule : public IModuleInterface {};

// Adds both module interfaces to the host's session class; called by the
// plug-in entry while it builds its class table.
void AddModuleClasses(PlugInInfo& info);
