// The driver's translatable strings. Their keys start with the driver's ID
// prefix as hexadecimal text ("0x178C00k..."), so the framework builds them
// from the identity: the numbered driver messages ("<prefix>kCVPDMsgStr<n>Key"),
// the button titles, the alert and dialog texts. The table is handed to the
// host from GetPlugIn.
#pragma once

#include <string>

#include "platform/mac/MacTypes.h"
#include "platform/sdk/K2Types.h"

struct PlugInInfo;

// "<prefix>" + suffix, for example DriverKey("kCVPDOKButtonTitleKey").
std::string DriverKey(const char* suffix);
// The driver's numbered messages: 1 to kDriverMessageCount.
constexpr int32 kDriverMessageCount = 68;
// The key of driver message n.
std::string MessageKey(int32 n);
// The translated text of message n as a Pascal string of at most 255 bytes
// (UTF-8); empty for a number outside 1 to 68.
void GetDriverMessageText(StringPtr buffer, int32 n);

// Adds the driver's string table to the plug-in's.
void AddDriverStrings(PlugInInfo& info);
