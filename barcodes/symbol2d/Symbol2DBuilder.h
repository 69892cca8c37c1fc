// The 2D bar-code builder: for a text frame with 2D settings, the record's
// value becomes a QR Code, Data Matrix or PDF417 set as text in the 2D
// bar-code font, in place of the frame's text, positioned and sized to the
// frame (request 1334); and the text, attribute, sizing and font operations
// it works with. All text changes are host commands inside one command
// sequence of the caller.
#pragma once

#include <string>

#include "platform/sdk/K2Types.h"
#include "platform/sdk/PMString.h"
#include "platform/sdk/UIDRef.h"

class IDataBase;

constexpr const char* k2DFontPostScriptName = "ZPXBarCode2D-Regular";
// The family of the stand-in font that carries that PostScript name.
constexpr const char* k2DFontFamily = "ZPX BarCode2D";

// 0 built and placed (and stored); 1 on failure, also when an error mark was
// placed; the host's error when the text could not be replaced.
int16 Build2DBarCodeText(const PMString& data, IDataBase* db, UID frame, uint8 encode, uint8 store, uint8 alert,
                         uint16* status);
// A plain text in 12-point text of the default font.
int16 Place2DStringInFrame(const PMString& text, IDataBase* db, UID frame);

// The point size that fills a w x h text area with the font text.
PMReal Compute2DSizeFromFrame(PMReal w, PMReal h, const std::u16string& text, int32 symbology);

// The story of the frame's first text column; invalid without one.
UIDRef Get2DFrameStory(IDataBase* db, UID frame);
// Characters from start (0 when negative or past the end) for length
// characters (to the end when 0 or less or too long), closing character
// left out.
void Get2DStoryText(IDataBase* db, UID frame, PMString* out, int32 start, int32 length);
// 0 when a point size is in effect at the position.
int32 Get2DPointSize(const UIDRef& story, int32 position, PMReal* points);
