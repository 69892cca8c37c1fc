// The URL service's identity (deliverable adminhub, ID prefix 0xFA400,
// module code 'WZKl').
#pragma once

#include "platform/sdk/K2Types.h"

namespace admin_ids {
constexpr uint32 kPrefix = 0xFA400;
constexpr const char* kPlugInName = "adminhub";
constexpr PMIID kModuleIID = 0xFA406;                 // IAdminModule on the session
constexpr PMIID kAppPrefsIID = 0xFA401;               // on the session workspace
constexpr ImplementationID kAppPrefsImpl = 0xFA405;   // AdminAppPrefs
constexpr ImplementationID kModuleImpl = 0xFA40C;     // AdminModule
}  // namespace admin_ids
