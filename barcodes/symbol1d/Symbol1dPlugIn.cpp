// The linear bar-code plug-in (symbol1d): its shell's identity (start-up,
// settings, the module 'WZKk') and its strings.
#include "barcodes/symbol1d/BarCodeIDs.h"
#include "barcodes/symbol1d/BarCodeModule.h"
#include "common/Delay.h"
#include "common/PluginShell.h"

namespace {

using namespace barcode_ids;

// Holds the constant tables from which the shell macro builds the plug-in: keyed English strings,
// and one identity record naming the start-up and stop functions, the message dispatcher and the
// ids they are registered under. Requests reach the encoders through DispatchBarCodeMessage, and
// the hint keys the encoders set are looked up among these strings. TYPE_KEY joins adjacent
// literals at compile time, so its argument must be a string literal: "3" gives
// "0x122100kBCMUtilityTypePopupItem3Key".
#define TYPE_KEY(middle) "0x122100kBCMUtilityTypePopupItem" middle "Key"

// The marks ^0 and ^1 stand for the numbers an encoder passes with the key: Codabar's limits 4 and
// 255 turn kLengthBetween into "from 4 to 255 characters". A text with ^0 alone goes with a call
// that passes one number.
constexpr StringTableEntry kStrings[] = {
    {barcode_keys::kPrefsReset,
     "The bar code module's settings file was made by another version. The default settings are used."},
    {barcode_keys::kLengthBetween, "The data must be from ^0 to ^1 characters long."},
    {barcode_keys::kLengthLessThan, "The data must be at most ^0 characters long."},
    {barcode_keys::kLengthLessThanOrCheckDigit,
     "The data must be at most ^0 digits long, or ^1 digits with the check digit."},
    {barcode_keys::kLengthMustBe, "The data must be ^0 digits long, or ^1 digits with the check digit."},
    {barcode_keys::kDigitsOnly, "The data may hold digits only."},
    {barcode_keys::kDigitsPlus, "The data may hold digits and the characters - $ : / . + only."},
    {barcode_keys::kDigitsUpperCasePlusSpaces,
     "The data may hold digits, capital letters, spaces and the characters - . $ / + % only."},
    {TYPE_KEY("PostNetLegacy"), "POSTNET (older font)"},
    {TYPE_KEY("2"), "USPS Intelligent Mail"},
    {TYPE_KEY("CodabarLegacy"), "Codabar (older font)"},
    {TYPE_KEY("Code128ALegacy"), "Code 128 A (older font)"},
    {TYPE_KEY("Code128BLegacy"), "Code 128 B (older font)"},
    {TYPE_KEY("Code128CLegacy"), "Code 128 C (older font)"},
    {TYPE_KEY("Code39Legacy"), "Code 39 (older font)"},
    {TYPE_KEY("Code39ASCIILegacy"), "Code 39 Full ASCII (older font)"},
    {TYPE_KEY("EAN13Legacy"), "EAN-13 (older font)"},
    {TYPE_KEY("I2OF5Legacy"), "Interleaved 2 of 5 (older font)"},
    {TYPE_KEY("I2OF5TextLegacy"), "Interleaved 2 of 5 Text (older font)"},
    {TYPE_KEY("JAN13Legacy"), "JAN-13 (older font)"},
    {TYPE_KEY("MSILegacy"), "MSI Plessey (older font)"},
    {TYPE_KEY("UPCALegacy"), "UPC-A (older font)"},
    {TYPE_KEY("UPCELegacy"), "UPC-E (older font)"},
    {TYPE_KEY("3"), "Codabar"},
    {TYPE_KEY("7"), "Code 39"},
    {TYPE_KEY("Code128"), "Code 128"},
    {TYPE_KEY("23"), "EAN-8"},
    {TYPE_KEY("9"), "EAN-13"},
    {TYPE_KEY("11"), "Interleaved 2 of 5 Text"},
    {TYPE_KEY("10"), "Interleaved 2 of 5"},
    {TYPE_KEY("12"), "JAN-13"},
    {TYPE_KEY("13"), "MSI"},
    {TYPE_KEY("14"), "UPC-A"},
    {TYPE_KEY("15"), "UPC-E"},
    {TYPE_KEY("1"), "POSTNET"},
};

// Designated initialisers must keep the order in which PluginShellIdentity declares its fields, so
// a new entry has to go in its declared place.
constexpr PluginShellIdentity kSymbol1DShell{
    .plugInName = kPlugInName,
    .prefix = kPrefix,
    .startUp = {kStartupShutdownBoss, kStartupShutdownImpl, &StartBarCodePlugIn, &StopBarCodePlugIn},
    .module = {kModuleIID, kModuleImpl, &DispatchBarCodeMessage},
    .appPrefs = {kAppPrefsIID, kAppPrefsImpl},
    .strings = kStrings,
};

}  // namespace

// Stands outside the unnamed namespace but in the same source file, the only place where
// kSymbol1DShell can be named.
VDP_PLUGIN_SHELL(kSymbol1DShell)

VDP_EXPORT_DELAY()
