// The tag display commands (TagDisplayCmds.cpp): clients create them by
// class, set IBoolData (the new value) and IUIDData (the document's
// workspace) and process them. Each class ID is also the command's change.
#pragma once

#include "platform/sdk/K2Types.h"

struct PlugInInfo;

constexpr ClassID kVXCVSetTagDisplayedCmdBoss = 0x1B9B04;
constexpr ClassID kVXCVSetTagHilitedCmdBoss = 0x1B9B07;
constexpr ClassID kVXCVSetHeronChartTagsDisplayedCmdBoss = 0x1B9B24;
constexpr ImplementationID kVXCVSetTagDisplayedCmdImpl = 0x1B9B04;
constexpr ImplementationID kVXCVSetTagHilitedCmdImpl = 0x1B9B07;
constexpr ImplementationID kVXCVSetHeronChartTagsDisplayedCmdImpl = 0x1B9B24;
// The changes broadcast with the protocol IVXCVDocPrefs.
constexpr ClassID kVXCVTagDisplayedChange = 0x1B9B07;
constexpr ClassID kVXCVTagHilitedChange = 0x1B9B09;
constexpr ClassID kVXCVChartTagsDisplayedChange = 0x1B9B21;

void AddTagDisplayCommandClasses(PlugInInfo& info);
