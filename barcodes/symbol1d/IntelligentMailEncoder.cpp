// The USPS Intelligent Mail type: the checks around the encoder, its result
// codes and the plain-word hints of its failures.
#include <string>

#include "barcodes/symbol1d/BarCodeEncoding.h"
#include "barcodes/symbol1d/BarCodeIDs.h"
#include "common/IntelligentMail.h"
#include "platform/sdk/PMString.h"

namespace {

constexpr const char* kUnknownError = "Unknown USPS Intelligent Mail Barcode encoding error.";
constexpr const char* kRoutingLength =
    "The Routing String is an invalid length. Must be 0, 5, 9, or 11 characters in length and contain all digits.";

// Turns the encoder's result code into the text shown as the hint. A code with no case of its own
// falls to kUnknownError, so the caller always has text to show.
const char* FailureText(int32 code)
{
    switch (code) {
    case kIMBinaryConversionFailed: return "USPS_FSB_ENCODER_API_BYTE_CONVERSION_FAILED";
    case kIMTableFailed: return "USPS_FSB_ENCODER_API_RETRIEVE_TABLE_FAILED";
    case kIMCodewordConversionFailed: return "USPS_FSB_ENCODER_API_CODEWORD_CONVERSION_FAILED";
    case kIMCharacterRange: return "USPS_FSB_ENCODER_API_CHARACTER_RANGE_ERROR";
    case kIMTrackingLength:
        return "The Tracking String is an invalid length. Must be 20 characters in length and contain all digits.";
    case kIMTrackingNotDigits: return "The Tracking String contains invalid data. All data values must be digits.";
    case kIMTrackingSecondDigit:
        return "The Tracking String contains invalid data. Must contain a value from 0 to 4 in second data position.";
    case kIMRoutingLength: return kRoutingLength;
    case kIMRoutingNotDigits: return "The Routing String contains invalid data. All data values must be digits.";
    default: return kUnknownError;
    }
}

// The text is finished English, not a string key, so it is marked as not translatable. The hint is
// optional, and a null one is skipped.
void SetPlainHint(PMString* hint, const char* text)
{
    if (!hint)
        return;
    hint->SetCString(text);
    hint->SetTranslatable(false);
}

}  // namespace

// The checks run from rough to exact: range of lengths, then digits only, then the four permitted
// lengths. Each refusal replaces the data with an error text and sets its own hint.
int32 EncodeIntelligentMail(Ptr* data, int32* length, PMString* hint)
{
    ClearHint(hint);
    const std::string digits = DataBytes(*data, *length);
    const int32 n = int32(digits.size());
    if (!IsLengthInRange(n, 20, 31)) {
        SetHintNumbers(hint, barcode_keys::kLengthBetween, 20, 31);
        ReplaceData(data, length, kLengthErrorText);
        return kBarCodeLengthError;
    }
    if (!CheckBarCodeCharacters(digits, kDigitClass, nullptr)) {
        SetHint(hint, barcode_keys::kDigitsOnly);
        ReplaceData(data, length, kDataErrorText);
        return kBarCodeDataError;
    }
    // Raw digits in the Intelligent Mail font would draw a false bar code.
    if (n != 20 && n != 25 && n != 29 && n != 31) {
        // Twenty tracking digits plus a routing part of 0, 5, 9 or 11 give the four lengths. With
        // 27 digits, 7 would be left for routing, hence the routing hint.
        SetPlainHint(hint, kRoutingLength);
        ReplaceData(data, length, kLengthErrorText);
        return kBarCodeLengthError;
    }
    char bars[kIMBarCount + 1] = {};
    // With exactly 20 digits substr(20) is still valid and gives an empty routing string. The
    // temporaries behind both c_str pointers live until the call returns.
    const int32 code = EncodeIntelligentMailBarcode(digits.substr(0, 20).c_str(), digits.substr(20).c_str(), bars);
    if (code != kIMEncoded) {
        SetPlainHint(hint, FailureText(code));
        ReplaceData(data, length, kProcessErrorText);
        return kBarCodeProcessError;
    }
    ReplaceData(data, length, std::string(bars, kIMBarCount));
    return kBarCodeDone;
}
