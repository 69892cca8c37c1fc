// Numbered message and error texts of the engine. Each number names a fixed
// translatable key ("0x1B9B00kVXCVMsgStr<n>Key", "0x1B9B00kVXCVErrStr<n>Key");
// the texts themselves live in the plug-in's string table. An engine status is
// an error number: status 64 is shown as error text 64.
#pragma once

#include "platform/sdk/K2Types.h"

constexpr int32 kMessageKeyCount = 241;
constexpr int32 kErrorKeyCount = 381;

// The key of message or error n, or null outside the tables.
const char* GetMsgKey(int32 number);
const char* GetErrKey(int32 number);

// Empty out (when given), then fill it with the translated text of message or
// error n, at most 255 bytes. Numbers outside the tables leave it empty.
void GetMsgStr(StringPtr out, int32 number);
void GetErrStr(StringPtr out, int32 number);
