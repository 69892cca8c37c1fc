// SYMX2DSettings: the settings record of a frame's 2D bar code, kept as the
// item 'WZKk' of the frame's keyed blob in the plug-in's frame tag data, and
// the same layout as the default block of the preferences file.
//
// In memory: 10,328 bytes in the machine's order, texts NUL-terminated.
// Stored: 10,332 bytes, version 4 first, every number big-endian, each text
// written through its NUL and zero after it. Versions 1 and 2 hold `data`
// in the platform encoding, 3 and later UTF-8; before version 4 there is no
// `lineBreakEscapes`. A field beyond the stored item's length reads as 0.
#pragma once

#include <memory>

#include <cstddef>

#include "platform/sdk/K2Types.h"

class IDataBase;

struct SYMX2DSettings {
    int32 symbology;   // 0 QR Code, 1 Data Matrix, 2 PDF417 (EPS: the command string alone)
    int32 sizeMode;
    int32 width;       // 16.16 points
    int32 height;
    int32 pointSize;
    char data[4096];
    int32 qrFormat, qrLevel, qrVersion, microQrVersion;
    char qrCommands[1024];
    int32 qrMode, dmEncodation, dmColumns, dmRows;
    char dmCommands[1024];
    int32 dmSize;
    char commandString[4096];
    int32 pdfMode, pdfLevel, pdfTruncated, pdfRows, pdfColumns;
    int16 usesTildes;
    int16 padding;
    int32 framePosition;
    int32 lineBreakEscapes;
};
static_assert(sizeof(SYMX2DSettings) == 10328);
static_assert(offsetof(SYMX2DSettings, qrFormat) == 4116 && offsetof(SYMX2DSettings, dmSize) == 6196 &&
              offsetof(SYMX2DSettings, pdfMode) == 10296 && offsetof(SYMX2DSettings, framePosition) == 10320);

constexpr int32 k2DSettingsStoredSize = 10332;
constexpr uint32 k2DSettingsVersion = 4;

// The stored form of a record, and back (version as stored; the item's
// length bounds what is read).
void Pack2DSettings(const SYMX2DSettings& s, uint8* out);
void Unpack2DSettings(const uint8* in, int32 length, SYMX2DSettings* s, uint32* version);

// The frame's record in a new block, or null when the frame carries none (or
// it is empty). Every frame the merge visits is asked: the block is made only
// for a frame that has a record.
std::unique_ptr<SYMX2DSettings> Read2DSettings(IDataBase* db, UID frame, uint32* version);
// Whether the frame carries a record, with the record's stored version and
// size mode alone: what the merge's query of every frame it visits reads.
bool Read2DSettingsHead(IDataBase* db, UID frame, uint32* version, int32* sizeMode);
// 0 when stored (and the adornment added), 1 when not.
int32 Write2DSettings(IDataBase* db, UID frame, const SYMX2DSettings& s);
// Removes the item and the adornment.
void Remove2DSettings(IDataBase* db, UID frame);
