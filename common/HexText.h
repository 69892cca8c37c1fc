// Hexadecimal text and bytes: the form in which rule libraries travel inside
// texts (record definitions, script arguments) and in which the frame-slug
// script properties show a page item's data. Every deliverable compiles
// this in.
#pragma once

#include "platform/sdk/K2Types.h"

class PMString;

// The value of a hexadecimal digit (0-9, a-f, A-F), or -1.
constexpr int16 HexDigitValue(uint8 c)
{
    if (c >= '0' && c <= '9')
        return int16(c - '0');
    if (c >= 'a' && c <= 'f')
        return int16(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return int16(c - 'A' + 10);
    return -1;
}

// Decodes the digits of text into a new block for the caller, high half of
// each byte first; blank, tab, LF and CR are skipped. Answers 0 with *out
// holding exactly the decoded bytes (an empty text gives an empty block), or
// 1 with *out null when out is null, memory is short, a character is neither
// a digit nor white space, or the digits are odd in number.
int16 HexTextToPtr(const PMString& text, Ptr* out);

// Two upper-case digits per byte.
PMString HexTextOf(const void* bytes, int32 count);
