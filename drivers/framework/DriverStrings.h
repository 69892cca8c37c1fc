// The driver's translatable strings. Their keys start with the driver's ID
// prefix as hexadecimal text ("0x178C00k..."), so the framework builds them
// from the identity: the numbered driver messages ("<prefix>kCVPDMsgStr<n>Key"),
// the button titles, the alert and dialog texts. The table is handed to the
// host from GetPlugIn.
#pragma once

#include <string>

#include "platform/sdk/K2Types.h"

struct PlugInInfo;

// "<prefix>" + suffix, for example DriverKey("kCVPDOKButtonTitleKey").
std::string DriverKey(const char* suffix);
// The key of driver message n.
std::string MessageKey(int32 n);

// Adds the driver's string table to the plug-in's.
void AddDriverStrings(PlugInInfo& info);
