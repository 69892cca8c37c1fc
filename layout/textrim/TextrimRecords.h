// The copy-fitting plug-in's fixed records, copied whole: one fit's settings
// (`prm`, six ranked steps), the preferences record with ten named presets
// (TextrimPrefsRecord, the settings file's bytes), a frame's copy-fit tag
// (textrimslug, kept big-endian in documents) and the request record of the
// module ('WZKK'). In memory and in the settings file integers and doubles
// are little-endian; padding is written as 0 and never read.
//
// A prm is used only after CheckTextrimSettings: every active step has a
// kind 1 to 6, a finite increment above 0 and a minimum not above its
// maximum; so no record from a document, a file or a script can make the
// engine step forever.
#pragma once

#include <cstddef>

#include "platform/sdk/K2Types.h"

struct TextrimStep {
    int16 active;
    int16 pad0;
    int32 order;
    int16 kind;
    int16 pad1;
    int16 storedFlag;
    int16 pad2;
    double minimum;
    double maximum;
    double storedValue;
    double increment;
};
static_assert(sizeof(TextrimStep) == 48 && offsetof(TextrimStep, minimum) == 16 && offsetof(TextrimStep, increment) == 40);

struct prm {
    int16 fitMode;
    int16 pad0;
    int16 strategy;
    int16 pad1;
    TextrimStep steps[6];
};
static_assert(sizeof(prm) == 296 && offsetof(prm, strategy) == 4 && offsetof(prm, steps) == 8);

struct TextrimPrefsRecord {
    uint8 name[32];
    int32 version;
    int16 stored36;
    int16 currentPreset;
    uint8 presetNames[10][32];
    prm presets[10];
    uint8 options[24];   // from 3320: 3324 ignore trailing white space, 3332 requests disabled
};
static_assert(sizeof(TextrimPrefsRecord) == 3344 && offsetof(TextrimPrefsRecord, presets) == 360 &&
              offsetof(TextrimPrefsRecord, options) == 3320);
constexpr size_t kIgnoreWhiteSpaceOption = 3324 - 3320;
constexpr size_t kRequestsDisabledOption = 3332 - 3320;
constexpr int32 kTextrimPrefsVersion = 105;

struct textrimslug {
    int16 version;
    int16 pad0;
    int16 stored4;
    int16 pad1;
    uint8 bytes8[16];
    prm settings;
    int16 presetIndex;
    uint8 tail[6];
};
static_assert(sizeof(textrimslug) == 328 && offsetof(textrimslug, settings) == 24 &&
              offsetof(textrimslug, presetIndex) == 320);
constexpr int16 kTextrimSlugVersion = 6;

// Offsets of the 360-byte request record.
namespace textrim_request {
constexpr size_t kSize = 360;
constexpr size_t kResult = 0;        // int32
constexpr size_t kPreset = 4;        // int16, 1 to 10
constexpr size_t kFitMode = 6;       // uint16
constexpr size_t kStrategy = 8;      // uint16
constexpr size_t kFirstPage = 10;    // int16
constexpr size_t kLastPage = 12;     // int16
constexpr size_t kIgnoreWhite = 15;  // uint8 (903)
constexpr size_t kOverset = 17;      // uint8 (903)
constexpr size_t kStillOverset = 20; // int32
constexpr size_t kFitAtLimit = 24;   // int32
constexpr size_t kTruncated = 28;    // int32
constexpr size_t kName = 32;         // Pascal string, 32 bytes
constexpr size_t kDataBase = 344;    // IDataBase*
constexpr size_t kUID = 352;         // uint32
}  // namespace textrim_request

// The default settings: shrink, strategy 3, tracking, horizontal scale and
// point size active.
prm DefaultTextrimSettings();
// Whether the engine may use the settings (see above).
bool CheckTextrimSettings(const prm& settings);
// Host order <-> stored (big-endian) order; its own inverse.
void SwapTextrimSlug(textrimslug* tag);
