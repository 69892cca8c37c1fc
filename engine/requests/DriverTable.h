// The output-driver table: which driver plug-in prints which output format.
// Each driver probes the engine (request 401) and registers itself (305, or
// its alias 302) on its first idle step; the table lives in the settings
// record (ten 84-byte entries at kPrefsDriverTable, see AppPrefs.h) and is
// written with the settings after every registration. Start-up clears it and
// leaves the placeholder of the missing PostScript driver in entry 0, so
// registrations never outlive the process.
//
// Invariants: entry 0 is never free after start-up; a driver is addressed
// only through an entry with a non-zero module code, so the placeholder and
// the entries that only name a format are never sent anything.
#pragma once

#include <optional>

#include "engine/requests/RequestCodes.h"
#include "engine/requests/RequestDispatcher.h"

// Output format ids.
enum : int32 {
    kFormatPSPlaceholder = 1000,   // the missing PostScript driver
    kFormatVIPPDatabase = 1003,
    kFormatPrintStreamer = 1009,
    kFormatOutsideVIPP = 2001,      // registrations of outside drivers, converted
    kFormatOutsideStreamer = 3000,
    kFormatOutsideVIPPDriver = 11005,
    kFormatPPML = 11001,
    kFormatVPS = 11003,
    kFormatPDF = 11007,
    kFormatPostScript = 11010,
    kFormatOptimizedPS = 11011,
};

// The registration record a driver puts in the reply of 305 and 302.
constexpr size_t kRegistrationFormatId = 12;     // int32
constexpr size_t kRegistrationValue = 16;        // int32
constexpr size_t kRegistrationKind = 22;         // int16
constexpr size_t kRegistrationEnabled = 24;      // int16
constexpr size_t kRegistrationOption = 26;       // int16
constexpr size_t kRegistrationName = 28;         // Pascal string
constexpr size_t kRegistrationModuleCode = 160;  // int32, the driver's module code

// The interface version the probe answers, at +180 and +184 of its params.
constexpr int32 kEngineVersionMajor = 5;
constexpr int32 kEngineVersionMinor = 12;
constexpr size_t kProbeVersionMajor = 180;
constexpr size_t kProbeVersionMinor = 184;

// Enters a registration record (at least kRegistrationModuleCode + 4 bytes)
// into the table and writes the settings, also when the table is full and the
// record was dropped. The optimised-PostScript driver always takes entry 0;
// any other driver the first free entry.
void RegisterOutputDriver(const uint8* record);

// The module code of the first entry with that format and a module code; 0
// when there is none.
uint32 FindDriverModuleCode(int32 formatId);
// Any entry names the format (its module code does not matter).
bool IsOutputFormatRegistered(int32 formatId);

// ---- Request handlers ----------------------------------------------------------
std::optional<int16> HandleProbeModule(EngineRequest& request);             // 401
std::optional<int16> HandleRegisterDriverRequest(EngineRequest& request);   // 302, 305
