// Bar-code keyword links: an extraction record whose data format (or,
// without one, whose own name) begins with "_" and holds "_BARCODE_" turns
// the link's fetched data into the text that a bar-code font draws. POSTNET
// (its digits and check digit between two "/"), USPS Intelligent Mail (65
// bar letters, IntelligentMail.h) and a letter-coded POSTNET are encoded
// here; every other symbology by the linear bar-code plug-in (request 1100),
// which picks it by the name. The frame and text merges call
// GetBarcodeLinkValue after the keyword step.
#pragma once

#include <string>

#include "platform/mac/MacTypes.h"
#include "platform/sdk/K2Types.h"

class PMString;
struct extractionRec;

// Bar-code results.
constexpr int16 kBarcodeInternalError = -6302;
constexpr int16 kBarcodeInvalidData = -6301;
constexpr int16 kBarcodeBadLength = -6300;
constexpr int16 kPostnetFailed = -1;

// The values written in place of a bar code that could not be made.
constexpr const char* kBarcodeProcessErrorText = "** Barcode Process Error **";
constexpr const char* kBarcodeLengthErrorText = "** Barcode Length Error **";
constexpr const char* kBarcodeDataErrorText = "** Barcode Data Error **";

// True when the extraction record names a bar-code keyword link.
bool IsBarcodeLinkName(const extractionRec* extraction);

// For a bar-code keyword link whose field status is 0, replaces the value by
// the encoded text: plainText is set when it is ready-made font text,
// isBarCode once a symbology matched. A failure leaves an error text in the
// value and is shown with the extraction record and the format named.
// Another link, or a field status other than 0, answers 0 with the value
// unchanged; a non-zero status is answered at once.
int16 GetBarcodeLinkValue(const extractionRec* extraction, Ptr* value, int32* length, int16* plainText,
                          int16 fieldStatus, int16 alerts, int16 dataIsUTF8, int16* isBarCode, int16 status);

// "/digits check/" for 5, 9 or 11 digits (other characters are skipped);
// -1, s unchanged, otherwise.
int16 EncodePostnetBarcode(StringPtr s);
int16 GetPostnetKeywordValue(Ptr* value, int32* length, int16 alerts);
// The Intelligent Mail value of 20 to 31 digits (tracking code, then routing
// code); the error texts and details otherwise.
int16 GetIntelligentMailKeywordValue(Ptr* value, int32* length, PMString* details);
// "n", three letters per digit (and the check digit when asked), "n". 1100
// for a null text, 1000 for an empty one. The output holds every digit.
int32 EncodePostnetLetters(const char* text, bool addCheckDigit, std::string* out);
int16 GetLetterPostnetKeywordValue(Ptr* value, int32* length, int16 addCheckDigit);
// The display name of the keyword's format: 0 for the three encoded here,
// else the linear bar-code plug-in's answer (1 when it gave no text).
int16 GetBarcodeFormatName(ConstStr255Param keyword, PMString* out);
