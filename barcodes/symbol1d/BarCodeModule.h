// The linear bar-code plug-in's shell: the dispatch of its seven requests,
// the request record they carry in place of a reply, the table of its 30
// bar-code types and its settings file "ZPX Bar Code Module.prf".
#pragma once

#include "platform/sdk/K2Types.h"
#include "platform/sdk/PMString.h"

struct ModuleMessage;

// Offsets of the 2,440-byte request record (little-endian, both plug-ins
// share the process).
namespace barcode_request {
constexpr size_t kSize = 2440;
constexpr size_t kConvertFlag = 0;   // uint8 (1100)
constexpr size_t kOptionFlag = 1;    // uint8 (1100)
constexpr size_t kTypeIndex = 20;    // int16 (1101, 1104)
constexpr size_t kLength = 100;      // int32 in and out (1100)
constexpr size_t kRatio = 264;       // float64 (1100)
constexpr size_t kData = 584;        // Ptr* (1100); PMString* (1104, 1105, 1106)
constexpr size_t kResolved = 592;    // int16* (1100, 1104); PMString* (1105, 1106)
constexpr size_t kHint = 600;        // PMString* (1100); int16* (1104)
constexpr size_t kFlag3 = 608;       // int16* (1104)
constexpr size_t kKeyword = 904;     // Str255 (1100 in, 1101 out)
}  // namespace barcode_request

struct BarCodeTypeRecord {
    int16 code = 0;   // 0: an empty row
    Str255 keyword{};
    PMString name;
    int16 typeFlag1 = 0, typeFlag2 = 0, typeFlag3 = 0;
};
constexpr int32 kBarCodeTypeRows = 30;
const BarCodeTypeRecord* BarCodeTypeTable();
void BuildBarCodeTypeTable();

// The settings record, 324 bytes as it lies in memory.
namespace barcode_prefs {
constexpr int32 kSize = 324;
constexpr int32 kVersion = 5;
constexpr size_t kCode39Check = 308;       // int16
constexpr size_t kCode39StartStop = 310;   // uint8: nonzero "*", zero "#"
constexpr size_t kI2of5Check = 312;        // uint8
constexpr size_t kMSIFirst = 314;          // int16
constexpr size_t kMSISecond = 316;         // int16
constexpr size_t kCodabarStart = 318;      // uint8
constexpr size_t kCodabarStop = 320;       // uint8
}  // namespace barcode_prefs
const uint8* BarCodePrefs();
void LoadBarCodePrefs();
void SaveBarCodePrefs();

int32 DispatchBarCodeMessage(ModuleMessage* message);
void StartBarCodePlugIn();
void StopBarCodePlugIn();
