// Bar-code keyword links: an extraction record whose data format (or, without
// one, whose own name) begins with "_" and holds "_BARCODE_" turns the
// link's fetched data into the text that a bar-code font draws. The frame
// and text merges call GetBarcodeLinkValue after the keyword step.
#pragma once

#include "platform/mac/MacTypes.h"
#include "platform/sdk/K2Types.h"

struct extractionRec;

// Bar-code results.
constexpr int16 kBarcodeInternalError = -6302;
constexpr int16 kBarcodeInvalidData = -6301;
constexpr int16 kBarcodeBadLength = -6300;

// The value written in place of a bar code that could not be encoded.
constexpr const char* kBarcodeProcessErrorText = "** Barcode Process Error **";

// True when the extraction record names a bar-code keyword link.
bool IsBarcodeLinkName(const extractionRec* extraction);

// For a bar-code keyword link whose field status is 0, replaces the value by
// the encoded text, setting plainText when it is ready-made font text and
// isBarCode once a symbology matched. No symbology has an encoder in this
// build: such a link answers kBarcodeInternalError, shown as an error alert
// naming the extraction record and the keyword, with the value replaced by
// kBarcodeProcessErrorText (the text merge then sets the run in the
// session's default font). Any other link answers 0, value unchanged. A
// non-zero status is answered at once.
int16 GetBarcodeLinkValue(const extractionRec* extraction, Ptr* value, int32* length, int16* plainText,
                          int16 fieldStatus, int16 alerts, int16 dataIsUTF8, int16* isBarCode, int16 status);
