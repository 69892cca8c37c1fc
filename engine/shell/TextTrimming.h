// Character tests, the case-folding comparison of Pascal texts and the
// trimming of white space and line breaks from texts and text selections
// (price texts in particular). Index building and record lookup order keys
// with PStrCompareCase, so both sides of an index agree on key order.
#pragma once

#include "platform/sdk/K2Types.h"

class PMString;

// strcmp-like comparison of two Pascal texts (negative, 0, positive); when
// caseSensitive is 0 both are compared as upper-case copies (a-z only). A
// null text counts as empty.
int16 PStrCompareCase(ConstStringPtr a, ConstStringPtr b, int16 caseSensitive);

// The Unicode White_Space property.
bool IsWhiteSpaceChar(uint32 c);
// The digits 0 to 9 only.
bool IsDigitChar(uint32 c);

// Narrows a selection of the text (text holds the selected characters, so
// character i is the selection's character start + i): CR, LF, TAB and
// character 8 are trimmed from both ends, with trimWhiteSpace also Unicode
// white space, and with the currency-trimming setting on also "$". A
// selection made only of such characters shrinks to length 0 at its end.
// Always answers 0.
int16 TrimPriceSelection(const PMString& text, uint32* start, uint32* length, int16 trimWhiteSpace);

// Removes white space from both ends; *removed (required) receives the
// number of bytes removed. Bytes are characters of the platform encoding, so
// its no-break space (202) is white space and its letters are not.
void PStrTrimWhiteSpace(StringPtr s, int32* removed);
