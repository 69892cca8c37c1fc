// Conversions between the host's PMString and UTF-8 bytes: the form in which
// paths, data values and names cross from the host to the engine. All go
// through the host string's own UTF-8 conversion and change nothing else.
// Cuts to a buffer happen at a byte and may split a multi-byte character.
#pragma once

#include <string>

#include "platform/sdk/K2Types.h"

class PMString;

// At most bufferSize - 1 bytes, always followed by a zero byte.
void PMStringToUTF8Buffer(const PMString& s, char* buffer, int32 bufferSize);
void PMStringToStdString(const PMString& s, std::string& out);
void UTF8ToPMString(const char* utf8, PMString& out);
void StdStringToPMString(const std::string& utf8, PMString& out);
int32 GetUTF8Length(const PMString& s);
// A Pascal string of at most capacity - 1 bytes (and never above 255);
// answers 0 when the whole text fitted, -1 when it was cut.
int16 PMStringToUTF8PString(const PMString& s, StringPtr out, int32 capacity);
void UTF8PStringToPMString(PMString& out, ConstStringPtr utf8);
// As PMStringToUTF8PString, but a text that does not fit is cut before the
// first character that would not fit whole, never inside one.
int16 PMStringToUTF8PStringWhole(const PMString& s, StringPtr out, int32 capacity);
// The UTF-8 form into a buffer of bufferSize bytes, NUL-terminated; false
// (and an empty buffer) when the text and its NUL do not fit: a path that is
// cut names another file, so it is refused instead.
bool PMStringToUTF8BufferWhole(const PMString& s, char* buffer, int32 bufferSize);
