// The USPS Intelligent Mail encoder: a 20-digit tracking code and a routing
// code of 0, 5, 9 or 11 digits become the 65 bar letters that an
// Intelligent Mail bar-code font draws ("A" ascender, "D" descender, "F"
// full bar, "T" tracker). The steps are those of the USPS-B-3200 reference
// encoder: the codes as one 102-bit number, its 11-bit frame check
// sequence, ten codewords, characters of the 5-of-13 and 2-of-13 tables
// inverted by the check bits, and the standard's bar-to-character mapping.
// The engine's bar-code keyword links and the linear bar-code plug-in call it.
//
// Two caches live for the process: the character tables, generated on first
// use, and the self-test of the first call, which is remembered once it has
// passed (a failing self-test runs again on the next call).
#pragma once

#include "platform/sdk/K2Types.h"

// Result codes.
enum : int32 {
    kIMEncoded = 0,
    kIMSelfTestFailed = 1,
    kIMNoOutput = 2,
    kIMBinaryConversionFailed = 3,
    kIMTableFailed = 4,
    kIMCodewordConversionFailed = 5,
    kIMCharacterRange = 6,
    kIMNoTracking = 7,
    kIMNoRouting = 8,
    kIMTrackingLength = 9,
    kIMTrackingNotDigits = 10,
    kIMTrackingSecondDigit = 11,
    kIMRoutingLength = 12,
    kIMRoutingNotDigits = 13,
};

constexpr int32 kIMBarCount = 65;
constexpr int32 kIMTable5Size = 1287;
constexpr int32 kIMTable2Size = 78;

// Checks the codes and encodes them into out (66 bytes: the letters and a
// zero byte); out is written only on success.
int32 EncodeIntelligentMailBarcode(const char* tracking, const char* routing, char* out);
// The encoding proper, without the entry's checks except the routing length
// (12 for 12 or more characters).
int32 EncodeIntelligentMailBarcodeCore(const char* tracking, const char* routing, char* out);
// Fills the n-of-13 table of `size` entries: the pairs of a 13-bit value and
// its reverse from the front, the palindromes from the back. True when both
// parts meet exactly.
bool InitIntelligentMailTable(int32* table, int32 n, int32 size);

// For tests: how often the self-test has run, and the two tables (null until
// generated).
int32 IntelligentMailSelfTestRuns();
const int32* IntelligentMailTable(int32 n);
