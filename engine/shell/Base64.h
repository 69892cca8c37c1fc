// Base64 decoding (RFC 4648, standard alphabet) for the keyword links whose
// data arrives as Base64 text.
#pragma once

#include "platform/sdk/K2Types.h"

// Decodes `length` characters into a new NUL-terminated block allocated with
// malloc (the caller frees it with free); *decodedLength (when given)
// receives the number of decoded bytes, not counting the terminator.
//
// The text is taken in groups of four characters of the alphabet, each group
// giving three bytes; a group may end in "=" (two bytes) or "==" (one byte),
// and a padded group may be followed by further groups. Leftover bits of a
// padded group are dropped. Answers null, with *decodedLength 0, for
// malformed text (a length that is not a multiple of four, a character
// outside the alphabet, line breaks included, or "=" anywhere but at the end
// of a group), for a null text and when memory is short. The empty text
// decodes to the empty string.
char* Base64Decode(const char* bytes, int32 length, int32* decodedLength = nullptr);
