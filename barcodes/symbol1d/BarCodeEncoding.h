// Encoding of one linear bar code: the entry of request 1100, what every
// encoder shares, and the encoders of the two families.
//
// The data is the caller's Memory Manager block and its length (no
// terminator). Every encoder replaces the block by a new one holding exactly
// its result, on success and on refusal alike: a refusal leaves its error text
// there, so the merged document shows the error where the bar code would be.
// Results are built to their full size: no symbology's longest accepted input
// is cut. The legacy encoders write for the older fonts and refuse a result
// that would not fit a Pascal string (255 bytes) rather than cut it.
#pragma once

#include <string>
#include <string_view>

#include "platform/sdk/K2Types.h"

class PMString;

// Result codes of EncodeLinearBarCode.
enum : int32 {
    kBarCodeDone = 0,
    kBarCodeRefused = -1,
    kBarCodeUPCEBadData = -2,
    kBarCodeUPCEBadLength = -3,
    kBarCodeMSIMod11 = -4,
    kBarCodeLengthError = -6300,
    kBarCodeDataError = -6301,
    kBarCodeProcessError = -6302,
    kBarCodeEmptyData = 1000,
};

constexpr const char* kLengthErrorText = "** Barcode Length Error **";
constexpr const char* kDataErrorText = "** Barcode Data Error **";
constexpr const char* kProcessErrorText = "** Barcode Process Error **";
constexpr const char* kBadZipCodeText = "***Bad Zip Code***";

// LinearBarCodeType codes.
enum : int16 {
    kTypePostnetLegacy = 1, kTypeIntelligentMail = 2, kTypeCodabarLegacy = 3, kTypeCode128ALegacy = 4,
    kTypeCode128BLegacy = 5, kTypeCode128CLegacy = 6, kTypeCode39Legacy = 7, kTypeCode39ASCIILegacy = 8,
    kTypeEAN8 = 9, kTypeEAN13Legacy = 10, kTypeI2of5Legacy = 11, kTypeI2of5TextLegacy = 12, kTypeJAN13Legacy = 13,
    kTypeMSIPlesseyLegacy = 14, kTypeUPCALegacy = 15, kTypeUPCELegacy = 16, kTypeCodabar = 20, kTypeCode39 = 21,
    kTypeCode128 = 22, kTypeEAN13 = 23, kTypeI2of5 = 24, kTypeI2of5Text = 25, kTypeJAN13 = 26, kTypeMSI = 27,
    kTypeUPCA = 28, kTypeUPCE = 29, kTypePostnet = 30,
};

// ---- The entry ----------------------------------------------------------------

// Request 1100's work: the type from the keyword (a Pascal string), the data
// converted from UTF-8 when asked and trimmed, then the type's encoder.
int32 EncodeLinearBarCode(Ptr* data, ConstStringPtr keyword, int32* length, uint8 convertUTF8, int16* resolved,
                          uint8 option, PMString* hint, double ratio);

// The type code of the first table row whose keyword begins the given one
// (0 when none).
int16 FindBarCodeTypeCode(ConstStringPtr keyword);

// ---- Shared services ----------------------------------------------------------

std::string DataBytes(Ptr data, int32 length);
// Replaces the block by a new one holding bytes; false (block unchanged)
// when it cannot be allocated.
bool ReplaceData(Ptr* data, int32* length, std::string_view bytes);

// A code point above U+00FF has no byte: it becomes kUncarriedByte, which
// every encoder but Code 128 refuses (POSTNET ignores it, as any non-digit),
// and the answer is false.
constexpr uint8 kUncarriedByte = 0xFF;
bool ConvertUTF8BarCodeData(Ptr* data, int32* length);
void TrimBarCodeData(Ptr* data, int32* length);
bool IsLengthInRange(int32 length, int32 smallest, int32 largest);
bool IsLengthInList(int32 length, const int32* list, int32 count);
enum : int32 { kDigitClass = 1, kUpperCaseClass = 2 };
bool CheckBarCodeCharacters(std::string_view data, int32 classes, const char* extra);
void DropSuppliedCheckDigit(Ptr* data, int32* length, int32 n);
void PadBarCodeDataLeft(Ptr* data, int32* length, int32 n, char fill);
void PadForEvenLength(Ptr* data, int32* length, bool checkDigit, char fill);
void FormatLengthList(const int32* numbers, int32 count, PMString* text);

// Sets the hint to the translated key with its parameters (when given).
void SetHint(PMString* hint, const char* key, const PMString* p0 = nullptr, const PMString* p1 = nullptr);
void SetHintNumbers(PMString* hint, const char* key, int32 p0, int32 p1 = -1);
// Clears the hint (when given).
void ClearHint(PMString* hint);

// The bar-and-space letter of a bar and a space of 1 to 4 modules.
inline char BarSpaceLetter(int32 bar, int32 space) { return char('A' + 4 * (bar - 1) + (space - 1)); }
// The four narrow/wide letters of a ratio: [wide bar][wide space].
struct TwoWidthLetters {
    char letter[2][2];
    char Of(bool wideBar, bool wideSpace) const { return letter[wideBar][wideSpace]; }
};
TwoWidthLetters LettersForRatio(double ratio);

// ---- The encoders ---------------------------------------------------------------

int32 EncodePostnetLegacy(Ptr* data, int32* length);
int32 EncodeCodabarLegacy(Ptr* data, int32* length);
int32 EncodeCode128Legacy(Ptr* data, int32* length, char set);
int32 EncodeCode39Legacy(Ptr* data, int32* length, bool fullASCII);
int32 EncodeEAN13Legacy(Ptr* data, int32* length);
int32 EncodeJAN13Legacy(Ptr* data, int32* length);
int32 EncodeI2of5Legacy(Ptr* data, int32* length, bool checkDigit, bool asText);
int32 EncodeMSIPlesseyLegacy(Ptr* data, int32* length, int16 firstMode, int16 secondMode);
int32 EncodeUPCALegacy(Ptr* data, int32* length);
int32 EncodeUPCELegacy(Ptr* data, int32* length);
int32 EncodeNotSupported(Ptr* data, int32* length);

int32 EncodeCodabar(Ptr* data, int32* length, PMString* hint, double ratio);
int32 EncodeCode39(Ptr* data, int32* length, uint8 option, PMString* hint, double ratio);
int32 EncodeI2of5(Ptr* data, int32* length, uint8 option, PMString* hint, bool asText, double ratio);
int32 EncodeMSI(Ptr* data, int32* length, uint8 option, PMString* hint, double ratio);
int32 EncodePostnet(Ptr* data, int32* length, uint8 option);
// convertedText: the data is text converted from UTF-8, every byte a character
// but those ~NNN escapes write.
int32 EncodeCode128(Ptr* data, int32* length, PMString* hint, bool convertedText = false);
int32 EncodeEAN8(Ptr* data, int32* length, PMString* hint);
int32 EncodeEAN13(Ptr* data, int32* length, PMString* hint);
int32 EncodeUPCA(Ptr* data, int32* length, PMString* hint);
int32 EncodeUPCE(Ptr* data, int32* length, PMString* hint);
int32 EncodeIntelligentMail(Ptr* data, int32* length, PMString* hint);

// ---- Published symbology rules shared by both families -------------------------

// Check digit, weights 3 and 1 alternating from the rightmost digit.
int32 Mod10Weight3FromRight(std::string_view digits);
// The MSI modulo 10 check digit: the digits at odd positions from the right
// as a number, doubled; its digits and the other digits summed.
int32 MSIMod10Check(std::string_view digits);
// The EAN-13 parity pattern of the first digit ('A' odd, 'B' even) for
// digits 2 to 7.
const char* EAN13Parity(int32 firstDigit);
// UPC-E: the eleven UPC-A digits of a number system and six UPC-E digits;
// zero suppression back (false when the number has no UPC-E form); the
// parity pattern of the six digits for a check digit (number system 0; 1
// inverts it).
std::string ExpandUPCE(char numberSystem, std::string_view six);
bool SuppressUPCE(std::string_view eleven, std::string* six);
const char* UPCEParity(int32 checkDigit, int32 numberSystem);
// Add-on parities ('A' odd, 'B' even) of a 2- or 5-digit add-on.
std::string AddOnParity(std::string_view digits);
