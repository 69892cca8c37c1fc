// The linear bar-code plug-in's identity (deliverable symbol1d, ID prefix
// 0x122100, module code 'WZKk'): its classes, interfaces, implementations
// and string keys.
#pragma once

#include "platform/sdk/K2Types.h"

namespace barcode_ids {

constexpr uint32 kPrefix = 0x122100;
constexpr const char* kPlugInName = "symbol1d";

// Interfaces.
constexpr PMIID kModuleIID = 0x122100;     // on the session: IVXCVBarCodeModule ('WZKk')
constexpr PMIID kAppPrefsIID = 0x122101;   // on the session workspace: IBCMAppPrefs

// Classes.
constexpr ClassID kStartupShutdownBoss = 0x122100;

// Implementations.
constexpr ImplementationID kModuleImpl = 0x122105;
constexpr ImplementationID kAppPrefsImpl = 0x122106;
constexpr ImplementationID kStartupShutdownImpl = 0x122107;

}  // namespace barcode_ids

namespace barcode_keys {

constexpr const char* kPrefsReset = "0x122100kBCMPrefsResetMessageKey";
constexpr const char* kTypeItemPrefix = "0x122100kBCMUtilityTypePopupItem";
constexpr const char* kLengthBetween = "0x122100kBCMBarCodeLengthBetweenHint";
constexpr const char* kLengthLessThan = "0x122100kBCMBarCodeLengthLessThanHint";
constexpr const char* kLengthLessThanOrCheckDigit = "0x122100kBCMBarCodeLengthLessThanOrCheckDigitHint";
constexpr const char* kLengthMustBe = "0x122100kBCMBarCodeLengthMustBeHint";
constexpr const char* kDigitsOnly = "0x122100kBCMBarCodeDataDigitsOnlyHint";
constexpr const char* kDigitsPlus = "0x122100kBCMBarCodeDataDigitsPlusHint";
constexpr const char* kDigitsUpperCasePlusSpaces = "0x122100kBCMBarCodeDataDigitsUpperCasePlusSpacesHint";

}  // namespace barcode_keys
