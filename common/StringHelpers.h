// Byte, Pascal-string, C-string and host-string helpers shared by every
// deliverable. The engine works on length-prefixed Pascal strings (Str255:
// one length byte, at most 255 bytes of text, no terminator), NUL-terminated
// C strings and Memory Manager blocks, and meets the host's PMString only at
// the host boundary.
//
// These helpers sit under the data engine's innermost loops: they allocate
// nothing unless a new block is their result, and case folding is a fixed
// ASCII rule (A-Z onto a-z) with no locale lookup.
//
// Conventions kept here:
//  - Pascal texts never grow past 255 bytes; appends cut silently.
//  - "Equal" tests answer 0 for equal and -1 for different (not a boolean);
//    comparisons answer the sign of the first difference.
//  - CopyBytes takes the destination first, MoveBytes the source first.
//  - A helper with a trailing int16 status does nothing and returns the
//    status unchanged when it is not 0.
#pragma once

#include <string>
#include <vector>

#include "platform/sdk/K2Types.h"

class PMString;

// ---- Bytes and blocks -------------------------------------------------------

// Copies count bytes; the ranges may overlap (used to shift data towards the
// start of one buffer).
void CopyBytes(void* destination, const void* source, uint32 count);
// Copies count bytes; note the source-first order. count <= 0 does nothing.
void MoveBytes(const void* source, void* destination, int32 count);
// Sets count bytes to the low byte of value.
void FillBytes(void* buffer, int32 value, uint32 count);
void ClearBytes(void* buffer, uint32 count);
// Copies count bytes to the start of the handle's block, locked meanwhile.
void CopyBytesToHandle(Handle handle, const void* source, uint32 count);
void CopyHandleBytes(Handle destination, Handle source, uint32 count);
// Replaces *block (of *length bytes) by a new block of newLength bytes with
// fill bytes before (padLeft) or after the old data. Nothing happens when
// newLength is not above *length or the new block cannot be had.
void PadPtrData(Ptr* block, int32* length, int16 newLength, char fill, bool padLeft);
// The memory figure that buffer sizing may take.
int32 GetAvailableMemory();

// ---- Pascal strings ---------------------------------------------------------

// Copies length byte and text; answers the length.
int16 PStrCopy(StringPtr destination, ConstStringPtr source);
// Copies at most bufferSize - 1 text bytes (bufferSize counts the length
// byte); bufferSize 1 gives an empty string, below 1 writes nothing.
void PStrCopyMax(StringPtr destination, ConstStringPtr source, int32 bufferSize);
void PStrCopyUpper(StringPtr destination, ConstStringPtr source);
// Copies every byte except CR and LF.
void PStrCopyStripLineEnds(StringPtr destination, ConstStringPtr source);
void PStrAppend(StringPtr destination, ConstStringPtr source);
void PStrAppendCStr(StringPtr destination, const char* source);
// strcmp of the two texts (a text ends early at an embedded zero byte);
// null counts as empty.
int16 PStrCompare(ConstStringPtr a, ConstStringPtr b);
// 0 when equal ignoring ASCII case, else -1.
int16 PStrEqualNoCase(ConstStringPtr a, ConstStringPtr b);
// As PStrCompare, the C string taken up to 255 bytes.
int16 CStrComparePStr(const char* cString, ConstStringPtr pString);
// -1 when either is null or the lengths differ, else as PStrEqualNoCase.
int16 CStrEqualPStrNoCase(const char* cString, ConstStringPtr pString);
// -1, 0 or 1 by the first differing byte (unsigned, ASCII case folded unless
// caseSensitive); a prefix sorts first; a null text answers 0.
int16 CompareText(bool caseSensitive, const void* a, int32 lengthA, const void* b, int32 lengthB);
// Removes bytes <= 32 and byte 202 (8-bit no-break space) at both ends.
void PStrTrimBlanks(StringPtr s);
void PStrCutAtLineEnd(StringPtr s);
// Removes every 6-byte tag "<" + four bytes + ">", including tags that a
// removal brings together.
void PStrRemoveShortTags(StringPtr s);
// Copies at most 255 bytes; a null argument does nothing.
void CStrToPStr(StringPtr destination, const char* source);
// For short texts (time texts); also stops at 255 bytes.
void CStrToPStrUnbounded(StringPtr destination, const char* source);
void PStrToCStr(char* destination, ConstStringPtr source);
// New zero-terminated block holding the text; *out is null when memory is
// short.
int16 PStrToNewCStr(ConstStringPtr source, Ptr* out, int16 status);
int16 CopyPStrToNewCStr(ConstStringPtr source, Ptr* out, int16 status);
void NumToPStr(int32 number, StringPtr destination);
// The number the text spells, by the host string's number conversion.
void PStrToNum(ConstStringPtr source, int32* out);
// Optional sign then up to 32 digits. Answers 0 (value written), 32 (too
// long) or the 1-based position, after the sign, of the rightmost non-digit.
int16 ParseSignedDecimal(const void* text, int32 length, int32* out);

// ---- C strings --------------------------------------------------------------

void CStrRemoveChar(char c, char* s);
void CStrReplaceChar(char c, char* s, char replacement);

// ---- Host strings -----------------------------------------------------------

void PMStringFromPStr(PMString& out, ConstStringPtr source, bool translatable);
void PMStringToPStr(const PMString& source, StringPtr out, int32 maxLength);
void GetTranslatedPStr(const char* key, StringPtr out);
// Replaces every occurrence of search; the search resumes after each
// inserted replacement.
void PMStringReplaceAll(PMString& s, const PMString& search, const PMString& replacement);
// Each given argument in turn (a0 to a3, nulls skipped) replaces the first
// occurrence of the lowest-numbered marker "^0".."^3" still in the text; an
// argument for which no marker remains is dropped. So with a0 null, a1 fills
// "^0".
void ReplaceParams(PMString& text, const PMString* a0, const PMString* a1 = nullptr,
                   const PMString* a2 = nullptr, const PMString* a3 = nullptr);
// Mode 0 leading, 1 trailing, 2 both runs of tab/LF/CR; mode 3 every
// character <= 32 anywhere. Answers the count removed.
int32 PMStringTrimBreaks(PMString& s, int16 mode);
// Decimal text with the separator every three digits from the right.
void FormatNumberGrouped(PMString& out, int32 count, char separator);
// Platform 8-bit text to UTF-8 (new block, no terminator); unchanged when
// memory is short.
void ConvertPtrToUTF8(Ptr* block, int32* length);
// UTF-8 to single bytes: code points 0-255 kept as one byte each, others
// dropped; a truncated or invalid sequence counts as one replacement
// character (and so is dropped). Never reads past the block. False when a
// character was dropped, so that a caller whose data must arrive whole can
// refuse it.
bool ConvertPtrFromUTF8(Ptr* block, int32* length);
// Decodes one UTF-8 sequence starting at p (p < end) and steps p past it. A
// sequence that is truncated, malformed, overlong or out of range counts as
// one U+FFFD and never reaches past end.
char32_t DecodeUTF8(const uint8*& p, const uint8* end);
// Appends the code point of every UTF-8 sequence in [first, end) to `out`,
// by DecodeUTF8: each bad sequence gives one U+FFFD, and nothing is read at
// or past end.
void DecodeUTF8ToCodePoints(const uint8* first, const uint8* end, std::vector<uint32>& out);
// Each character a file name must not carry becomes one '_': C0 controls,
// DEL, C1 controls, and the bidirectional and line-separator format
// characters (U+061C, U+200E-U+200F, U+2028-U+202E, U+2066-U+2069), which
// change how a name reads without being seen. Bytes that form no valid
// UTF-8 sequence stay (8-bit text keeps them).
std::string ReplaceFileNameControls(const std::string& text);
